/*
 * Wraps raw descriptors for the rest of the program: full writes, positioned reads, range copies
 * and an unnamed temporary file. write_all and read_at report failure through errno, while
 * open_spool and copy_range turn it into text with describe. copy_range falls back on read_at and
 * write_all for whatever the kernel leaves uncopied.
 */
#include "blanktidy/io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace blanktidy {
namespace {

// The buffer of a copy that the kernel does not do.
constexpr std::size_t kCopyBuffer = 128 * 1024;

}  // namespace

std::string describe(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, data, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      // A write of 0 bytes sets no errno, so one is set here for the caller's message.
      if (k == 0) errno = ENOSPC;
      return false;
    }
    data += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

int open_spool(std::string& error, std::uint64_t* memory) {
  // As mkstemp(3) users do: $TMPDIR where it works, else /tmp.
  const char* variable = getenv("TMPDIR");
  std::string dirs[2] = {variable != nullptr ? variable : "", "/tmp"};
  int fd = -1;
  std::string why;
  for (const std::string& dir : dirs) {
    // The address test keeps the first entry from being skipped as equal to itself; with
    // TMPDIR=/tmp the second is skipped.
    if (dir.empty() || (&dir != dirs && dir == dirs[0])) continue;
    fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Not every file system takes O_TMPFILE; a named file unlinked at once ends up just as
    // nameless.
    if (fd < 0) {
      std::string path = dir + "/blanktidy.XXXXXX";
      fd = mkostemp(path.data(), O_CLOEXEC);
      if (fd >= 0) unlink(path.c_str());
    }
    if (fd >= 0) return fd;
    why = "temporary file in " + dir + ": " + describe(errno);
  }
  if (memory == nullptr) {
    error = why;
    return -1;
  }
  fd = memfd_create("blanktidy", MFD_CLOEXEC);
  if (fd < 0) {
    error = "temporary file in memory: " + describe(errno);
    return -1;
  }
  *memory = kMemorySpool;
  return fd;
}

ssize_t read_at(int fd, char* buffer, std::size_t n, off_t at) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t k = pread(fd, buffer + got, n - got, at + static_cast<off_t>(got));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return -1;
    if (k == 0) break;
    got += static_cast<std::size_t>(k);
  }
  return static_cast<ssize_t>(got);
}

void copy_range(int in, off_t at, int out, std::uint64_t n, std::string& error) {
  // In the kernel where it can (both regular files), else through a buffer.
  while (n > 0) {
    ssize_t k = copy_file_range(in, &at, out, nullptr, n, 0);
    if (k < 0 && errno == EINTR) continue;
    // The kernel has advanced at past what it copied, so the loop below resumes at the first byte
    // left.
    if (k <= 0) break;
    n -= static_cast<std::uint64_t>(k);
  }
  std::unique_ptr<char[]> buffer;
  if (n > 0) buffer.reset(new char[kCopyBuffer]);
  while (n > 0) {
    ssize_t k = read_at(in, buffer.get(), std::min<std::uint64_t>(n, kCopyBuffer), at);
    if (k <= 0) {
      // The caller asked for n bytes, so an end of file before them is an error.
      error = k < 0 ? describe(errno) : "file shrank while being read";
      return;
    }
    if (!write_all(out, buffer.get(), static_cast<std::size_t>(k))) {
      error = describe(errno);
      return;
    }
    at += k;
    n -= static_cast<std::uint64_t>(k);
  }
}

Descriptor::~Descriptor() {
  if (fd >= 0) close(fd);
}

}  // namespace blanktidy
