// The limit row of bench/run.sh: standard input copied to standard output
// through the buffers the filters use (256 KiB, page-aligned; 64 KiB when
// the output is a pipe, and a pipe on the input widened to a whole read),
// with no filtering. A filter cannot move bytes faster than this.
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
}  // namespace

int main() {
  std::size_t size = is_pipe(1) ? 64 * 1024 : sizeof buffer;
#ifdef F_SETPIPE_SZ
  if (is_pipe(0) && fcntl(0, F_GETPIPE_SZ) < static_cast<int>(size)) {
    fcntl(0, F_SETPIPE_SZ, static_cast<int>(size));
  }
#endif
  for (ssize_t n; (n = read(0, buffer, size)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      ssize_t k = write(1, buffer + at, static_cast<std::size_t>(n - at));
      if (k <= 0) return 1;
      at += k;
    }
  }
  return 0;
}
