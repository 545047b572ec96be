// The standard streams of a filter process and its ways of ending.
//
// Standard input and output are read and written with read(2) and write(2)
// through large buffers. When standard output is a character device (a
// terminal), everything produced so far is written before each read of
// standard input, so output shows up before the program waits for more.
// A failed write ends the process with "Write error: ..." as soon as it is
// known. A failed read ends the input; finish() then reports "Read error: ...".
//
// On large streams the kernel's copying overlaps the filter's work. Once
// standard output has filled its buffer, each full buffer is written by a
// helper thread while the filter fills a second one; from the second read
// of standard input on, the next read is made by another helper thread
// while the filter works on the last. Character devices (a terminal) are
// read and written in turn, so nothing is read before it is asked for and
// output is written as soon as it is flushed. When standard output is a
// pipe, the pipes of the pipeline already let each stage work while the
// next one takes its output, and no helper thread is started. Standard
// input that is a pipe is widened to hold a whole read.
//
// Where text ends lines with CR LF (Windows), all three standard streams
// translate line ends and stop the input at a Ctrl-Z (common/text_mode.h);
// the streams are set to binary mode so that the C run-time passes every
// byte through unchanged. Elsewhere they pass every byte through.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/stream.h"
#include "common/text_mode.h"

namespace common {

// Reads or writes one buffer at a time on a thread of its own (console.cpp).
class Transfer;

// With text set, line ends are translated on the way out; the program then
// fills half of the buffer, and the other half leaves room for the CRs.
class FdSink final : public ByteSink {
 public:
  // With writer set, spare is a second buffer of the same size.
  constexpr FdSink(int fd, unsigned char* buffer, std::size_t size, bool text = kCrLfText,
                   Transfer* writer = nullptr, unsigned char* spare = nullptr)
      : fd_(fd), text_(text), writer_(writer), spare_(spare) {
    base_ = next_ = buffer;
    end_ = buffer + (text ? size / 2 : size);
  }
  bool is_character_device();
  // When the destination is a pipe, lowers the buffer to n bytes (a pipe
  // holds 64 KiB), gives up writing behind and returns true.
  bool fit_to_pipe(std::size_t n);
  // flush(), then waits until every byte has been written.
  void complete();

 private:
  void drain() override;
  // Waits for the writer's write, if one is going on; ends the process if
  // it failed.
  void await_write();
  int fd_;
  bool text_;
  Transfer* writer_;
  unsigned char* spare_;       // the buffer the writer writes, or the next one
  int character_device_ = -1;  // not yet asked
};

// With text set, line ends are translated and a Ctrl-Z ends the input; each
// read then fills all but the first byte of the buffer (size >= 2).
class FdSource final : public ByteSource {
 public:
  // With reader set, spare is a second buffer of the same size.
  constexpr FdSource(int fd, unsigned char* buffer, std::size_t size, FdSink* tie,
                     bool text = kCrLfText, Transfer* reader = nullptr,
                     unsigned char* spare = nullptr)
      : fd_(fd),
        buffer_(buffer),
        size_(size),
        tie_(tie),
        text_(text),
        reader_(reader),
        spare_(spare) {}
  // errno of the read that failed, or 0.
  int error() const { return error_; }

 private:
  bool refill() override;
  std::size_t read_some(unsigned char* data, std::size_t n);
  int fd_;
  unsigned char* buffer_;
  std::size_t size_;
  FdSink* tie_;  // flushed before each read when it is a character device
  bool text_;
  Transfer* reader_;
  unsigned char* spare_;  // the buffer the reader reads into, or the next one
  TextInput text_input_;
  int reads_ = 0;  // reads that brought data, up to 2
  bool at_end_ = false;
  bool sized_ = false;  // the tie has been fitted to a pipe, if it is one
  int error_ = 0;
};

FdSource& standard_input();
FdSink& standard_output();

// Writes what standard output holds, then msg to standard error in one
// write, and ends the process with status 1.
[[noreturn]] void fatal_error(std::string_view msg);
// fatal_error with prefix, the system's description of err and a line feed.
[[noreturn]] void fatal_error(std::string_view prefix, int err);
// The normal end: flushes standard output, reports a failed read of standard
// input as "Read error: ...", and otherwise ends with status 0.
[[noreturn]] void finish();

}  // namespace common
