#include "common/console.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace common {
namespace {

// A multiple of 64 KiB, so that writes to a file end on 64 KiB boundaries;
// page-aligned, so that the kernel copies between aligned addresses. On one
// and on two cores, 128 KiB to 1 MiB filter files and pipes within a few per
// cent of each other; 256 KiB was level with the best in each case and needs
// half the memory of 512 KiB.
constexpr std::size_t kBufferSize = 256 * 1024;
// A pipe holds 64 KiB unless widened. Into a pipe that holds a whole buffer,
// each write goes in at once and the reader takes it while the writer fills
// the next (in a pipeline 5 to 60 % faster than writes of 64 KiB). Into one
// that cannot be widened (the user's share of pipe memory is used up),
// reads and writes of 64 KiB let the reader work while the writer fills the
// next piece; larger writes would only wait.
constexpr std::size_t kPipeSize = 64 * 1024;
alignas(4096) unsigned char input_buffer[kBufferSize];
alignas(4096) unsigned char output_buffer[kBufferSize];

constinit FdSink output(1, output_buffer, kBufferSize);
constinit FdSource input(0, input_buffer, kBufferSize, &output);

#ifdef _WIN32
// The line ends are translated here; the C run-time passes every byte.
[[maybe_unused]] const bool binary_mode = [] {
  for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
  return true;
}();

enum Wait : short { kReadable, kWritable };
// There is no poll(); the standard handles are never non-blocking there.
void wait_for(int, Wait) {}
#else
enum Wait : short { kReadable = POLLIN, kWritable = POLLOUT };
// Waits until fd is ready (a non-blocking descriptor that would have blocked).
void wait_for(int fd, Wait events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}
#endif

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
      wait_for(fd, kWritable);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// Writes msg to fd, in one piece when it is short, with its line ends
// translated when text is set; returns 0 or the errno of the failure.
int write_message(int fd, std::string_view msg, bool text) {
  const auto* data = reinterpret_cast<const unsigned char*>(msg.data());
  if (!text) return write_all(fd, data, msg.size());
  unsigned char piece[1024];
  for (std::size_t at = 0; at < msg.size(); at += sizeof piece / 2) {
    std::size_t n = msg.size() - at < sizeof piece / 2 ? msg.size() - at : sizeof piece / 2;
    std::memcpy(piece, data + at, n);
    if (int err = write_all(fd, piece, expand_line_ends(piece, n))) return err;
  }
  return 0;
}

// Whether the pipe fd holds size bytes, widened if need be. A pipe that the
// process at its other end made larger stays so.
bool widen_pipe(int fd, std::size_t size) {
#ifdef F_SETPIPE_SZ
  int want = static_cast<int>(size);
  int held = fcntl(fd, F_GETPIPE_SZ);
  return held > 0 && (held >= want || fcntl(fd, F_SETPIPE_SZ, want) >= want);
#else
  (void)fd;
  (void)size;
  return false;
#endif
}

}  // namespace

bool FdSink::is_character_device() {
  if (character_device_ < 0) {
#ifdef _WIN32
    character_device_ = _isatty(fd_) != 0;  // the console, NUL or a serial port
#else
    struct stat st;
    character_device_ = fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode);
#endif
  }
  return character_device_ != 0;
}

bool FdSink::fit_to_pipe(std::size_t n) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
#ifndef _WIN32
  character_device_ = S_ISCHR(st.st_mode);  // the same answer, without a second fstat
#endif
  if (!S_ISFIFO(st.st_mode)) return false;
  auto size = static_cast<std::size_t>(end_ - base_);
  if (size <= n || widen_pipe(fd_, size)) return false;
  end_ = next_ > base_ + n ? next_ : base_ + n;
  return true;
}

void FdSink::drain() {
  std::size_t n = static_cast<std::size_t>(next_ - base_);
  next_ = base_;
  if (text_) n = expand_line_ends(base_, n);  // into the half left free
  if (int err = write_all(fd_, base_, n)) {
    closed_ = true;  // the failed write is what is reported, whatever a close would say
    fatal_error("Write error: ", err);
  }
}

void FdSink::close() {
  flush();
  if (closed_) return;
  closed_ = true;
  // Network filesystems, and quotas on some, report a full disk only here.
  if (::close(fd_) != 0 && errno != EBADF) fatal_error("Write error: ", errno);
}

// Reads once; returns the number of bytes read, or 0 at end of input and
// after a failure (whose errno it keeps).
std::size_t FdSource::read_some(unsigned char* data, std::size_t n) {
  for (;;) {
    ssize_t k = ::read(fd_, data, n);
    if (k >= 0) return static_cast<std::size_t>(k);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd_, kReadable);
    } else if (errno != EINTR) {
      error_ = errno;
      return 0;
    }
  }
}

bool FdSource::refill() {
  if (at_end_) return false;
  if (!sized_) {
    sized_ = true;
    // Reads no larger than the writes into a narrow pipe.
    if (tie_ != nullptr && tie_->fit_to_pipe(kPipeSize) && size_ > kPipeSize) size_ = kPipeSize;
    // A pipe that holds a whole read lets its writer run further ahead and
    // each read take more.
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISFIFO(st.st_mode)) widen_pipe(fd_, size_);
  }
  if (tie_ != nullptr && tie_->is_character_device()) tie_->flush();
  if (!text_) {
    if (std::size_t k = read_some(buffer_, size_)) {
      next_ = buffer_;
      end_ = buffer_ + k;
      return true;
    }
    at_end_ = true;
    return false;
  }
  // A read can leave nothing to hand on: a lone CR waits for the next byte.
  for (;;) {
    std::size_t k = read_some(buffer_ + 1, size_ - 1);
    TextInput::Window w = text_input_.translate(buffer_, k);
    at_end_ = k == 0 || text_input_.ended();
    next_ = w.begin;
    end_ = w.end;
    if (w.begin != w.end) return true;
    if (at_end_) return false;
  }
}

FdSource& standard_input() {
  return input;
}
FdSink& standard_output() {
  return output;
}

void fatal_error(std::string_view msg) {
  // A failing flush or close comes back here with its own message; the sink
  // has already let go of its bytes and its descriptor, so the second close
  // does nothing.
  output.close();
  write_message(2, msg, kCrLfText);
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
  output.close();
  if (input.error() != 0) fatal_error("Read error: ", input.error());
  std::exit(0);
}

}  // namespace common
