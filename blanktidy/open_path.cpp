#include "blanktidy/open_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "blanktidy/io.h"

namespace blanktidy {

namespace {

bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Opens the directory name in dirfd without following a link: for looking
// up further names only (O_PATH), or for reading, which fsync needs too.
int open_directory(int dirfd, const std::string& name, bool readable, std::string& error) {
  int flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(dirfd, name.c_str(), flags | (readable ? O_RDONLY : O_PATH));
  // A directory that may be searched but not read still holds the file.
  if (fd < 0 && readable && errno == EACCES) fd = openat(dirfd, name.c_str(), flags | O_PATH);
  if (fd >= 0) return fd;
  int open_error = errno;
  struct stat st;
  if ((open_error == ELOOP || open_error == ENOTDIR) &&
      fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    error = kLinkInName;
  } else {
    error = describe(open_error);
  }
  return -1;
}

}  // namespace

int open_no_links_by_components(const std::string& path, int flags, int at_dir) {
  // The directories on the way are opened only to look up the next name.
  constexpr int kWay = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const bool absolute = path.starts_with('/');
  int fd = openat(absolute ? AT_FDCWD : at_dir, absolute ? "/" : ".", kWay);
  std::string_view rest = path;
  while (fd >= 0) {
    while (rest.starts_with('/')) rest.remove_prefix(1);
    std::size_t end = std::min(rest.find('/'), rest.size());
    std::string part(rest.substr(0, end));
    rest.remove_prefix(end);
    const bool last = rest.find_first_not_of('/') == std::string_view::npos;
    // An empty last part: the path names the directory it starts at.
    const char* name = part.empty() ? "." : part.c_str();
    int next = openat(fd, name, last ? flags | O_NOFOLLOW | O_CLOEXEC : kWay);
    int error = errno;
    close(fd);
    errno = error;
    if (last) return next;
    fd = next;
  }
  return -1;
}

int open_no_links(const std::string& path, int flags, int at_dir) {
#ifdef SYS_openat2
  // In one call where the kernel can; a kernel without it, or a sandbox that
  // refuses it, takes the way one component at a time from then on.
  static std::atomic<bool> no_openat2{false};
  if (!no_openat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, at_dir, path.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    no_openat2.store(true, std::memory_order_relaxed);
  }
#endif
  return open_no_links_by_components(path, flags, at_dir);
}

namespace {

// Sets p's base and slash; returns the directories before the base.
std::string_view split(const std::string& path, Parent& p) {
  std::string_view rest = path;
  while (rest.size() > 1 && rest.back() == '/') {
    rest.remove_suffix(1);
    p.slash = true;
  }
  std::size_t last = rest.rfind('/');
  p.base = std::string(last == std::string_view::npos ? rest : rest.substr(last + 1));
  if (p.base.empty()) p.base.push_back('.');
  return last == std::string_view::npos ? "" : rest.substr(0, last + 1);
}

// Opens dirs (empty: the working directory) for p.
void open_dirs(std::string_view dirs, Parent& p) {
  if (!dirs.empty()) {
    p.fd = open_no_links(std::string(dirs), O_RDONLY | O_DIRECTORY);
    if (p.fd >= 0) return;
  }
  // Each component is opened from the one before it, the last one readable,
  // which also tells why the way above failed (a link, or a directory that
  // may be searched but not read: it still holds the file).
  int fd = AT_FDCWD;
  std::string pending = dirs.starts_with('/') ? "/" : ".";
  auto step = [&](bool readable) {
    int next = open_directory(fd, pending, readable, p.error);
    if (fd >= 0) close(fd);
    fd = next;
    return fd >= 0;
  };
  while (!dirs.empty()) {
    std::size_t slash = dirs.find('/');
    std::string_view part = dirs.substr(0, slash);
    dirs.remove_prefix(slash == std::string_view::npos ? dirs.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    bool here = fd == AT_FDCWD && pending == ".";  // the first part of a relative name
    if (!here && !step(false)) return;
    pending = part;
  }
  if (step(true)) p.fd = fd;
}

}  // namespace

Directory::~Directory() {
  close(fd);
}

std::shared_ptr<Directory> DirectoryCache::open(const std::string& path, Parent& parent) {
  if (path.empty()) {
    parent.error = describe(ENOENT);
    return nullptr;
  }
  std::string_view dirs = split(path, parent);
  if (last_ != nullptr && dirs == dirs_) return last_;
  open_dirs(dirs, parent);
  if (parent.fd < 0) return nullptr;
  last_ = std::make_shared<Directory>(std::exchange(parent.fd, -1));
  dirs_.assign(dirs);
  return last_;
}

bool is_temporary_name(std::string_view base) {
  for (std::string_view prefix : {kTemporaryPrefix, std::string_view(".blanktidy.")}) {
    if (base.size() == prefix.size() + 6 && base.starts_with(prefix)) {
      std::string_view tail = base.substr(prefix.size());
      bool all = true;
      for (char c : tail) all = all && is_alnum(c);
      if (all) return true;
    }
  }
  return false;
}

int make_temporary(int dirfd, char (&name)[32]) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<std::uint64_t> counter{0};
  static_assert(sizeof name > kTemporaryPrefix.size() + 6);
  std::memcpy(name, kTemporaryPrefix.data(), kTemporaryPrefix.size());
  char* tail = name + kTemporaryPrefix.size();
  tail[6] = '\0';
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Distinct for each attempt of this process, mixed with the clock and
    // the process so that other processes rarely meet the same name.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = counter++ * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(getpid()) << 32);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 29;
    for (int i = 0; i < 6; ++i, x /= 62) tail[i] = kLetters[x % 62];
    int fd = openat(dirfd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace blanktidy
