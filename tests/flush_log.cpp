// Preloaded into a program under test (LD_PRELOAD): appends a line to the
// file FLUSH_LOG for each flush and rename the program asks for, as
// "syncfs", "fsync file", "fsync directory DEV:INODE", "rename" or (relative
// to a directory's descriptor) "rename directory DEV:INODE", and then
// does it; with FLUSH_LOG_READS set, also "read" for each pread of a regular
// file that is not empty (not the system's files in /proc, which show none).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Opened when the program starts, before any thread: a worker may take a
// descriptor table of its own, where a log opened later by another thread
// would not be.
int log = -1;
__attribute__((constructor)) void open_log() {
  const char* path = getenv("FLUSH_LOG");
  if (path != nullptr) log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void log_line(const char* what, int fd) {
  if (log < 0) return;
  char line[96];
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    snprintf(line, sizeof line, "%s directory %lu:%lu\n", what,
             static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino));
  } else {
    snprintf(line, sizeof line, fd >= 0 ? "%s file\n" : "%s\n", what);
  }
  if (write(log, line, strlen(line)) < 0) return;
}

}  // namespace

extern "C" int fsync(int fd) {
  log_line("fsync", fd);
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
  log_line("fsync", fd);
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}

extern "C" int syncfs(int fd) {
  log_line("syncfs", -1);
  return static_cast<int>(syscall(SYS_syncfs, fd));
}

namespace {

ssize_t logged_pread(int fd, void* buffer, size_t n, off_t at) {
  struct stat st;
  if (getenv("FLUSH_LOG_READS") != nullptr && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size > 0) {
    log_line("read", -1);
  }
  return static_cast<ssize_t>(syscall(SYS_pread64, fd, buffer, n, at));
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t n, off_t at) {
  return logged_pread(fd, buffer, n, at);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t n, off_t at) {
  return logged_pread(fd, buffer, n, at);
}

extern "C" int rename(const char* from, const char* to) {
  log_line("rename", -1);
  return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  log_line("rename", to_dir);
  return static_cast<int>(syscall(SYS_renameat, from_dir, from, to_dir, to));
}
