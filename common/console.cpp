#include "common/console.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace common {
namespace {

// A multiple of 64 KiB, so that writes to a file end on 64 KiB boundaries;
// page-aligned, so that the kernel copies between aligned addresses.
constexpr std::size_t kBufferSize = 256 * 1024;
// Into a pipe, reads and writes of 64 KiB (what a pipe holds) let the reader
// work while the writer fills the next piece; larger writes only wait.
constexpr std::size_t kPipeSize = 64 * 1024;
alignas(4096) unsigned char input_buffer[kBufferSize];
alignas(4096) unsigned char output_buffer[kBufferSize];

constinit FdSink output(1, output_buffer, kBufferSize);
constinit FdSource input(0, input_buffer, kBufferSize, &output);

// Waits until fd is ready for events (a non-blocking descriptor that would
// have blocked).
void wait_for(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// Writes all of [data, data + n) to fd; returns 0 or the errno of the failure.
int write_all(int fd, const unsigned char* data, std::size_t n) {
  while (n != 0) {
    ssize_t k = ::write(fd, data, n);
    if (k > 0) {
      data += k;
      n -= static_cast<std::size_t>(k);
    } else if (k == 0) {
      return ENOSPC;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd, POLLOUT);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

bool FdSink::is_character_device() {
  if (character_device_ < 0) {
    struct stat st;
    character_device_ = fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode);
  }
  return character_device_ != 0;
}

bool FdSink::fit_to_pipe(std::size_t n) {
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  if (static_cast<std::size_t>(end_ - base_) > n) end_ = next_ > base_ + n ? next_ : base_ + n;
  return true;
}

void FdSink::drain() {
  std::size_t n = static_cast<std::size_t>(next_ - base_);
  next_ = base_;
  if (int err = write_all(fd_, base_, n)) fatal_error("Write error: ", err);
}

bool FdSource::refill() {
  if (at_end_) return false;
  if (!sized_) {
    sized_ = true;
    if (tie_ != nullptr && tie_->fit_to_pipe(kPipeSize) && size_ > kPipeSize) size_ = kPipeSize;
  }
  if (tie_ != nullptr && tie_->is_character_device()) tie_->flush();
  for (;;) {
    ssize_t k = ::read(fd_, buffer_, size_);
    if (k > 0) {
      next_ = buffer_;
      end_ = buffer_ + k;
      return true;
    }
    if (k == 0) break;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd_, POLLIN);
    } else if (errno != EINTR) {
      error_ = errno;
      break;
    }
  }
  at_end_ = true;
  return false;
}

FdSource& standard_input() {
  return input;
}
FdSink& standard_output() {
  return output;
}

void fatal_error(std::string_view msg) {
  // A failing flush comes back here with its own message; the sink has
  // already let go of its bytes, so the second flush does nothing.
  output.flush();
  write_all(2, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  std::exit(1);
}

void fatal_error(std::string_view prefix, int err) {
  char msg[512];
  std::string_view text = std::strerror(err);
  std::size_t n = 0;
  for (std::string_view part : {prefix, text, std::string_view("\n")}) {
    std::size_t k = part.size() < sizeof msg - 1 - n ? part.size() : sizeof msg - 1 - n;
    std::memcpy(msg + n, part.data(), k);
    n += k;
  }
  fatal_error(std::string_view(msg, n));
}

void finish() {
  output.flush();
  if (input.error() != 0) fatal_error("Read error: ", input.error());
  std::exit(0);
}

}  // namespace common
