// Preloaded into a program under test (LD_PRELOAD): closing standard output
// closes it, then fails with the errno in CLOSE_FAILS_ERRNO (EIO when unset),
// as on a filesystem that reports a full disk or a quota only at the close.
#include <errno.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int close(int fd) {
  long r = syscall(SYS_close, fd);
  if (fd != 1 || r != 0) return static_cast<int>(r);
  const char* err = getenv("CLOSE_FAILS_ERRNO");
  errno = err != nullptr ? atoi(err) : EIO;
  return -1;
}
