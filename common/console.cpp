#include "common/console.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace common {
namespace {

// A multiple of 64 KiB, so that writes to a file end on 64 KiB boundaries;
// page-aligned, so that the kernel copies between aligned addresses. With the
// helper threads, 512 KiB filters files 10-15% faster than 256 KiB, and
// 1 MiB no faster.
constexpr std::size_t kBufferSize = 512 * 1024;
// Into a pipe, reads and writes of 64 KiB (what a pipe holds) let the reader
// work while the writer fills the next piece; larger writes only wait. The
// pipe then does what the helper threads do elsewhere, and with less
// handing over: a program in the middle of a pipeline starts none.
constexpr std::size_t kPipeSize = 64 * 1024;
alignas(4096) unsigned char input_buffer[kBufferSize];
alignas(4096) unsigned char output_buffer[kBufferSize];
// Touched only once a stream has needed a second buffer.
alignas(4096) unsigned char input_spare[kBufferSize];
alignas(4096) unsigned char output_spare[kBufferSize];

}  // namespace

// One read or one write at a time, on a thread started for the first.
class Transfer {
 public:
  // Starts reading up to n bytes into data, or writing all n bytes from
  // data; false when no thread can be had (the caller then does it).
  bool start(int fd, unsigned char* data, std::size_t n, bool writing);
  // A transfer has been started and not yet waited for.
  bool busy() const { return busy_; }
  // Waits for the transfer started last; returns the number of bytes read
  // (0 for a write), and sets err to the errno of a failure or to 0.
  std::size_t wait(int& err);

 private:
  bool busy_ = false;  // only the filter's thread uses busy_ and running_
#ifndef _WIN32
  static void* run(void* self);
  bool running_ = false;
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond_ = PTHREAD_COND_INITIALIZER;
  // Under mutex_: the job, whether it waits for the thread, whether it has
  // ended, and its result.
  int fd_ = -1;
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool writing_ = false;
  bool posted_ = false;
  bool ended_ = false;
  std::size_t read_ = 0;
  int err_ = 0;
#endif
};

namespace {

constinit Transfer reader;
constinit Transfer writer;
constinit FdSink output(1, output_buffer, kBufferSize, kCrLfText, &writer, output_spare);
constinit FdSource input(0, input_buffer, kBufferSize, &output, kCrLfText, &reader, input_spare);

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

// Reads once into [data, data + n); returns the number of bytes read, or 0
// at end of input and after a failure (whose errno goes to err).
std::size_t read_once(int fd, unsigned char* data, std::size_t n, int& err) {
  for (;;) {
    ssize_t k = ::read(fd, data, n);
    if (k >= 0) return static_cast<std::size_t>(k);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd, kReadable);
    } else if (errno != EINTR) {
      err = errno;
      return 0;
    }
  }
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

}  // namespace

#ifdef _WIN32
// Every transfer happens in the filter's thread.
bool Transfer::start(int, unsigned char*, std::size_t, bool) {
  return false;
}
std::size_t Transfer::wait(int& err) {
  err = 0;
  return 0;
}
#else
bool Transfer::start(int fd, unsigned char* data, std::size_t n, bool writing) {
  if (!running_) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, 64 * 1024);  // it only calls read, write and poll
    pthread_t thread;
    running_ = pthread_create(&thread, &attr, run, this) == 0;
    pthread_attr_destroy(&attr);
    if (!running_) return false;
  }
  pthread_mutex_lock(&mutex_);
  fd_ = fd;
  data_ = data;
  size_ = n;
  writing_ = writing;
  posted_ = true;
  ended_ = false;
  pthread_cond_signal(&cond_);
  pthread_mutex_unlock(&mutex_);
  busy_ = true;
  return true;
}

std::size_t Transfer::wait(int& err) {
  err = 0;
  if (!busy_) return 0;
  busy_ = false;
  pthread_mutex_lock(&mutex_);
  while (!ended_) pthread_cond_wait(&cond_, &mutex_);
  std::size_t k = read_;
  err = err_;
  pthread_mutex_unlock(&mutex_);
  return k;
}

void* Transfer::run(void* self) {
  Transfer& t = *static_cast<Transfer*>(self);
  pthread_mutex_lock(&t.mutex_);
  for (;;) {
    while (!t.posted_) pthread_cond_wait(&t.cond_, &t.mutex_);
    t.posted_ = false;
    int fd = t.fd_;
    unsigned char* data = t.data_;
    std::size_t n = t.size_;
    bool writing = t.writing_;
    pthread_mutex_unlock(&t.mutex_);
    int err = 0;
    std::size_t k = 0;
    if (writing) {
      err = write_all(fd, data, n);
    } else {
      k = read_once(fd, data, n, err);
    }
    pthread_mutex_lock(&t.mutex_);
    t.read_ = k;
    t.err_ = err;
    t.ended_ = true;
    pthread_cond_signal(&t.cond_);
  }
}
#endif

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
  if (static_cast<std::size_t>(end_ - base_) > n) end_ = next_ > base_ + n ? next_ : base_ + n;
  writer_ = nullptr;
  return true;
}

void FdSink::await_write() {
  int err = 0;
  if (writer_ != nullptr) writer_->wait(err);
  if (err != 0) fatal_error("Write error: ", err);
}

void FdSink::drain() {
  std::size_t n = static_cast<std::size_t>(next_ - base_);
  bool full = next_ == end_;
  next_ = base_;
  if (text_) n = expand_line_ends(base_, n);  // into the half left free
  await_write();
  // A full buffer goes behind the filter's back, unless the destination is
  // a terminal, which should see each piece as soon as it is flushed.
  if (full && !text_ && writer_ != nullptr && !is_character_device() &&
      writer_->start(fd_, base_, n, true)) {
    unsigned char* fresh = spare_;
    spare_ = base_;
    end_ = fresh + (end_ - base_);
    base_ = next_ = fresh;
    return;
  }
  if (int err = write_all(fd_, base_, n)) fatal_error("Write error: ", err);
}

void FdSink::complete() {
  flush();
  await_write();
}

std::size_t FdSource::read_some(unsigned char* data, std::size_t n) {
  return read_once(fd_, data, n, error_);
}

bool FdSource::refill() {
  if (at_end_) return false;
  if (!sized_) {
    sized_ = true;
    if (tie_ != nullptr && tie_->fit_to_pipe(kPipeSize)) {
      if (size_ > kPipeSize) size_ = kPipeSize;
      reader_ = nullptr;
    }
#ifndef _WIN32
    struct stat st;
    if (fstat(fd_, &st) != 0 || S_ISCHR(st.st_mode)) reader_ = nullptr;
#ifdef F_SETPIPE_SZ
    // A pipe that holds a whole read lets its writer run further ahead and
    // each read take more. Pipes made larger by their writer stay so.
    int pipe_size = S_ISFIFO(st.st_mode) ? fcntl(fd_, F_GETPIPE_SZ) : 0;
    if (pipe_size > 0 && static_cast<std::size_t>(pipe_size) < size_) {
      fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(size_));
    }
#endif
#endif
  }
  if (tie_ != nullptr && tie_->is_character_device()) tie_->flush();
  if (!text_) {
    std::size_t k;
    if (reader_ != nullptr && reader_->busy()) {
      int err;
      k = reader_->wait(err);  // into the spare buffer
      if (k == 0) error_ = err;
      unsigned char* filled = spare_;
      spare_ = buffer_;
      buffer_ = filled;
    } else {
      k = read_some(buffer_, size_);
    }
    if (k == 0) {
      at_end_ = true;
      return false;
    }
    next_ = buffer_;
    end_ = buffer_ + k;
    // From the second read with data on, the next read goes on while the
    // filter works on this one; a single read is all that small inputs need.
    if (reads_ < 2) ++reads_;
    if (reader_ != nullptr && reads_ == 2) reader_->start(fd_, spare_, size_, false);
    return true;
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
  // A failing flush comes back here with its own message; the sink has
  // already let go of its bytes, so the second flush does nothing.
  output.complete();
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
  output.complete();
  if (input.error() != 0) fatal_error("Read error: ", input.error());
  std::exit(0);
}

}  // namespace common
