// The standard streams of a filter process and its ways of ending.
//
// Standard input and output are read and written with read(2) and write(2)
// through large buffers. When standard output is a character device (a
// terminal), everything produced so far is written before each read of
// standard input, so output shows up before the program waits for more.
// A failed write ends the process with "Write error: ..." as soon as it is
// known, and so does a failed close of standard output at the end (some
// filesystems report a full disk only then). A failed read ends the input;
// finish() then reports "Read error: ...". Everything happens in the one
// thread of the process: a pipe on standard output is widened to hold a
// whole write, so that the next stage of the pipeline works while this one
// fills the next buffer. Standard input that is a pipe is widened to hold a
// whole read.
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

// With text set, line ends are translated on the way out; the program then
// fills half of the buffer, and the other half leaves room for the CRs.
class FdSink final : public ByteSink {
 public:
  constexpr FdSink(int fd, unsigned char* buffer, std::size_t size, bool text = kCrLfText)
      : fd_(fd), text_(text) {
    base_ = next_ = buffer;
    end_ = buffer + (text ? size / 2 : size);
  }
  bool is_character_device();
  // When the destination is a pipe, widens it to hold the whole buffer;
  // where it cannot be widened, lowers the buffer to n bytes (what a pipe
  // holds) and returns true.
  bool fit_to_pipe(std::size_t n);
  // flush(), then closes the descriptor; a failure ends the process with
  // "Write error: ...". A descriptor that was never open (EBADF, when
  // nothing was written) is no failure. Later calls do nothing.
  void close();

 private:
  void drain() override;
  int fd_;
  bool text_;
  bool closed_ = false;
  int character_device_ = -1;  // not yet asked
};

// With text set, line ends are translated and a Ctrl-Z ends the input; each
// read then fills all but the first byte of the buffer (size >= 2).
class FdSource final : public ByteSource {
 public:
  constexpr FdSource(int fd, unsigned char* buffer, std::size_t size, FdSink* tie,
                     bool text = kCrLfText)
      : fd_(fd), buffer_(buffer), size_(size), tie_(tie), text_(text) {}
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
  TextInput text_input_;
  bool at_end_ = false;
  bool sized_ = false;  // the tie has been fitted to a pipe, if it is one
  int error_ = 0;
};

FdSource& standard_input();
FdSink& standard_output();

// Writes what standard output holds and closes it, then writes msg to
// standard error in one write, and ends the process with status 1. When the
// output fails, its write error is the message instead.
[[noreturn]] void fatal_error(std::string_view msg);
// fatal_error with prefix, the system's description of err and a line feed.
[[noreturn]] void fatal_error(std::string_view prefix, int err);
// The normal end: flushes and closes standard output, reports a failed read
// of standard input as "Read error: ...", and otherwise ends with status 0.
[[noreturn]] void finish();

}  // namespace common
