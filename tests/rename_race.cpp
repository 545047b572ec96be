// Preloaded into blanktidy (LD_PRELOAD): what another process may do to a
// directory between blanktidy's look at it and the rename of a temporary
// file in it. With RENAME_RACE=append the directory is made append-only
// (FS_APPEND_FL) just before the rename; with RENAME_RACE=refuse the rename
// fails with EPERM and nothing is changed.
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
  const char* race = getenv("RENAME_RACE");
  if (race != nullptr && strncmp(oldpath, ".blanktidy-temp.", 16) == 0) {
    if (strcmp(race, "refuse") == 0) {
      errno = EPERM;
      return -1;
    }
    int fd = openat(olddirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_APPEND_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
  }
  return static_cast<int>(syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, 0));
}
