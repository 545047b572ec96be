// The limit row of bench/run.sh: standard input copied to standard output
// through the buffers the filters use (256 KiB, page-aligned; pipes on
// either side widened to a whole read or write, or 64 KiB at a time into a
// pipe that cannot be widened), with no filtering. A filter cannot move
// bytes faster than this.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

namespace {
alignas(4096) unsigned char buffer[256 * 1024];

bool is_pipe(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Whether fd, a pipe, holds size bytes, widened if need be.
bool widen(int fd, std::size_t size) {
#ifdef F_SETPIPE_SZ
  int want = static_cast<int>(size);
  return fcntl(fd, F_GETPIPE_SZ) >= want || fcntl(fd, F_SETPIPE_SZ, want) >= want;
#else
  return false;
#endif
}
}  // namespace

int main() {
  std::size_t size = is_pipe(1) && !widen(1, sizeof buffer) ? 64 * 1024 : sizeof buffer;
  if (is_pipe(0)) widen(0, size);
  for (ssize_t n; (n = read(0, buffer, size)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      ssize_t k = write(1, buffer + at, static_cast<std::size_t>(n - at));
      if (k <= 0) return 1;
      at += k;
    }
  }
  return 0;
}
