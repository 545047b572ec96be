// The standard streams of a filter process and its ways of ending.
//
// Standard input and output are read and written with read(2) and write(2)
// through large buffers. When standard output is a character device (a
// terminal), everything produced so far is written before each read of
// standard input, so output shows up before the program waits for more.
// A failed write ends the process at once with "Write error: ...". A failed
// read ends the input; finish() then reports "Read error: ...".
#pragma once

#include <cstddef>
#include <string_view>

#include "common/stream.h"

namespace common {

class FdSink final : public ByteSink {
 public:
  constexpr FdSink(int fd, unsigned char* buffer, std::size_t size) : fd_(fd) {
    base_ = next_ = buffer;
    end_ = buffer + size;
  }
  bool is_character_device();
  // When the destination is a pipe, lowers the buffer to n bytes (a pipe
  // holds 64 KiB) and returns true.
  bool fit_to_pipe(std::size_t n);

 private:
  void drain() override;
  int fd_;
  int character_device_ = -1;  // not yet asked
};

class FdSource final : public ByteSource {
 public:
  constexpr FdSource(int fd, unsigned char* buffer, std::size_t size, FdSink* tie)
      : fd_(fd), buffer_(buffer), size_(size), tie_(tie) {}
  // errno of the read that failed, or 0.
  int error() const { return error_; }

 private:
  bool refill() override;
  int fd_;
  unsigned char* buffer_;
  std::size_t size_;
  FdSink* tie_;  // flushed before each read when it is a character device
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
