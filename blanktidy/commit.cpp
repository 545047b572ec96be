#include "blanktidy/commit.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "blanktidy/io.h"
#include "blanktidy/open_path.h"

namespace blanktidy {
namespace {

// The temporary files that exist, for remove_temporary_files(): a list of
// the TempFiles themselves, so that adding one allocates nothing. Never
// destroyed, so that it works to the end.
struct Registry {
  std::mutex mutex;
  TempFile* first = nullptr;
};
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// Whether the data waiting to be written, system-wide, is little beside that
// of a batch of this many bytes, so that a syncfs of the file system costs
// about what an fsync of each file would; true when that is unknown.
bool little_else_dirty(std::uint64_t batch_bytes) {
  Descriptor meminfo(open("/proc/meminfo", O_RDONLY | O_CLOEXEC));
  char text[4096];
  ssize_t n = meminfo.fd < 0 ? -1 : read_at(meminfo.fd, text, sizeof text - 1, 0);
  if (n <= 0) return true;
  text[n] = '\0';
  std::uint64_t waiting = 0;
  for (const char* field : {"\nDirty:", "\nWriteback:"}) {
    const char* at = std::strstr(text, field);
    if (at != nullptr) waiting += std::strtoull(at + std::strlen(field), nullptr, 10) << 10;
  }
  // The files the workers made since, or will make before the flush, count
  // as this run's own.
  return waiting <= 4 * batch_bytes + (32 << 20);
}

// Flushes the file name in dirfd to disk.
bool flush_at(int dirfd, const char* name) {
  Descriptor fd(openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd.fd >= 0 && fsync(fd.fd) == 0;
}

// What the kernel's rename and unlink ask of a name's inode and of its
// directory's: the flags append-only and immutable, its owner, its mode.
struct Inode {
  bool append = false;
  bool immutable = false;
  uid_t owner = 0;
  mode_t mode = 0;
};

// The inode open as fd (a directory's may be open with O_PATH); false when
// it cannot be looked at. The flags come from statx where the file system
// reports them there, else from FS_IOC_GETFLAGS (through a descriptor open
// for reading); where neither tells, they are taken as clear.
bool inode_of(int fd, Inode& inode) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MODE | STATX_UID, &sx) != 0) {
    return false;
  }
  inode.owner = sx.stx_uid;
  inode.mode = sx.stx_mode;
  constexpr std::uint64_t kFlags = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  if ((sx.stx_attributes_mask & kFlags) == kFlags) {
    inode.append = (sx.stx_attributes & STATX_ATTR_APPEND) != 0;
    inode.immutable = (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    return true;
  }
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 && errno == EBADF && S_ISDIR(inode.mode)) {
    Descriptor readable(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.fd < 0 || ioctl(readable.fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  }
  inode.append = (flags & FS_APPEND_FL) != 0;
  inode.immutable = (flags & FS_IMMUTABLE_FL) != 0;
  return true;
}

// Whether the process may rename and remove other users' files in a sticky
// directory (CAP_FOWNER), asked once.
bool may_own_any_file() {
  static const bool fowner = [] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
    return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
  }();
  return fowner;
}

// Why a temporary file made in directory could not replace the file open
// as original, or be removed: the kernel refuses a rename or an unlink in
// an append-only directory (an immutable one refuses the new file too), of
// an append-only or immutable file, and in a sticky directory of a file
// that neither the file's nor the directory's owner renames, unless the
// process has CAP_FOWNER. Null when none of that stands in the way. The
// directory is looked at once, for all its files.
const char* refusal(Directory& directory, int original) {
  std::call_once(directory.looked, [&] {
    Inode d;
    if (!inode_of(directory.fd, d)) return;
    directory.refusal = d.immutable ? "in an immutable directory, left alone"
                        : d.append  ? "in an append-only directory, left alone"
                                    : nullptr;
    directory.sticky = (d.mode & S_ISVTX) != 0 && d.owner != geteuid() && !may_own_any_file();
  });
  if (directory.refusal != nullptr) return directory.refusal;
  Inode f;
  if (!inode_of(original, f)) return nullptr;
  if (f.immutable) return "immutable file, left alone";
  if (f.append) return "append-only file, left alone";
  if (directory.sticky && f.owner != geteuid()) {
    return "another user's file in a sticky directory, left alone";
  }
  return nullptr;
}

}  // namespace

TempFile::~TempFile() {
  if (fd >= 0) close(fd);
  if (made) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!renamed && !removed) unlinkat(dirfd, name, 0);
    (previous != nullptr ? previous->next : r.first) = next;
    if (next != nullptr) next->previous = previous;
  }
}

bool TempFile::remove() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  if (unlinkat(dirfd, name, 0) != 0 && errno != ENOENT) return false;
  removed = true;
  return true;
}

int TempFile::open_beside(const std::string& base, int original, std::string& error) {
  if (const char* why = refusal(*directory, original)) {
    error = why;
    return -1;
  }
  if (faccessat(dirfd, base.c_str(), W_OK, AT_EACCESS) != 0) {
    error = describe(errno);
    return -1;
  }
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    fd = make_temporary(dirfd, name);
    if (fd < 0) {
      error = describe(errno);
      return -1;
    }
    made = true;
    next = r.first;
    if (next != nullptr) next->previous = this;
    r.first = this;
  }
  return fd;
}

void remove_temporary_files() {
  Registry& r = registry();
  r.mutex.lock();  // and never unlocked: no file is made or removed after this
  for (TempFile* t = r.first; t != nullptr; t = t->next) unlinkat(t->dirfd, t->name, 0);
}

namespace {

std::atomic<bool> each_file{false};
std::atomic<std::size_t> most_helpers{SIZE_MAX};

// Threads that live as long as the process and share the steps of a batch
// with the thread that commits it: a rename over a file frees the old one's
// blocks and waits for the journal, so the renames of a batch go faster
// side by side. Never destroyed, so that it works to the end.
class Helpers {
 public:
  static Helpers& get() {
    static Helpers* h = new Helpers;
    return *h;
  }

  // Runs step(i) for each i below n, here and on the helpers.
  void share(std::size_t n, const std::function<void(std::size_t)>& step) {
    std::unique_lock<std::mutex> lock(mutex_);
    try {
      while (threads_ < std::min(std::min(n, kThreads) - 1, most_helpers.load())) {
        std::thread([this, seen = round_] { help(seen); }).detach();
        ++threads_;
      }
    } catch (const std::system_error&) {
      // Fewer helpers: this thread does the rest.
    } catch (const std::bad_alloc&) {
      // The same.
    }
    step_ = &step;
    n_ = n;
    next_ = 0;
    busy_ = threads_;
    ++round_;
    start_.notify_all();
    lock.unlock();
    for (std::size_t i; (i = next_++) < n;) step(i);
    lock.lock();
    done_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  static constexpr std::size_t kThreads = 16;

  // Takes part in each round after the one numbered seen.
  void help(std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      start_.wait(lock, [&] { return round_ != seen; });
      seen = round_;
      const std::function<void(std::size_t)>& step = *step_;
      std::size_t n = n_;
      lock.unlock();
      for (std::size_t i; (i = next_++) < n;) step(i);
      lock.lock();
      if (--busy_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;  // guards all but next_
  std::condition_variable start_;
  std::condition_variable done_;
  std::size_t threads_ = 0;
  std::uint64_t round_ = 0;
  const std::function<void(std::size_t)>* step_ = nullptr;
  std::size_t n_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t busy_ = 0;
};

void commit_batch(const std::vector<Outcome*>& batch) {
  // What the workers did not flush: where little else waits to be written,
  // one syncfs for each file system (where it fails, an fsync of each file
  // tells which of them did not reach the disk); else an fsync of each file,
  // which waits for its data alone. The workers are told which for the next
  // files.
  std::uint64_t bytes = 0;
  for (const Outcome* o : batch) bytes += o->flushed ? 0 : o->bytes;
  bool together = little_else_dirty(bytes);
  each_file = !together;
  std::map<dev_t, bool> flushed;
  for (const Outcome* o : batch) {
    if (!together || o->flushed || flushed.contains(o->device)) continue;
    Descriptor fd(openat(o->temp->dirfd, o->temp->name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    flushed[o->device] = fd.fd >= 0 && syncfs(fd.fd) == 0;
  }
  // Room for the directories, taken before anything is renamed.
  struct Directory {
    dev_t device;
    ino_t inode;
    int error;
  };
  std::vector<Directory> directories;
  directories.reserve(batch.size());
  // Then each is renamed over its original, if that is still the file that
  // was read.
  Helpers::get().share(batch.size(), [&](std::size_t i) {
    Outcome* o = batch[i];
    std::string error;
    TempFile& temp = *o->temp;
    auto synced = flushed.find(o->device);
    if (!o->flushed && (synced == flushed.end() || !synced->second) &&
        !flush_at(temp.dirfd, temp.name)) {
      error = describe(errno);
    }
    struct stat st;
    if (error.empty() && (fstatat(temp.dirfd, o->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                          st.st_dev != o->device || st.st_ino != o->inode ||
                          st.st_size != o->size || mtime_ns(st) != o->mtime_ns)) {
      error = "changed while being tidied, left alone";
    }
    if (error.empty() && renameat(temp.dirfd, temp.name, temp.dirfd, o->base.c_str()) != 0) {
      error = describe(errno);
    }
    // Removed here where it fails, so that the message can tell when it
    // cannot be (the directory made append-only since it was looked at).
    if (!error.empty() && !temp.remove()) {
      error += "; its temporary file " + std::string(temp.name) +
               " cannot be removed: " + describe(errno);
    }
    temp.renamed = error.empty();
    o->state = error.empty() ? Outcome::State::changed : Outcome::State::failed;
    o->message = error;
  });
  // Then each directory that got a file is flushed once, so that the new
  // names are on the disk before the files are reported changed. A directory
  // that may be searched but not read cannot be flushed.
  std::size_t last = 0;  // the files of a directory mostly come together
  for (Outcome* o : batch) {
    struct stat st;
    int fd = o->temp->dirfd;
    if (o->state != Outcome::State::changed || fstat(fd, &st) != 0) continue;
    auto same = [&](std::size_t d) {
      return directories[d].device == st.st_dev && directories[d].inode == st.st_ino;
    };
    if (last >= directories.size() || !same(last)) {
      last = 0;
      while (last < directories.size() && !same(last)) ++last;
      if (last == directories.size()) {
        directories.push_back({st.st_dev, st.st_ino, fsync(fd) != 0 && errno != EBADF ? errno : 0});
      }
    }
    if (int e = directories[last].error) {
      o->state = Outcome::State::failed;
      o->message = describe(e);
    }
  }
  // The temporary file goes unless it is the original now, and the
  // directory's descriptor with it.
  for (Outcome* o : batch) o->temp.reset();
}

}  // namespace

bool flush_each_file() {
  return each_file;
}

void limit_commit_helpers(std::size_t n) {
  most_helpers.store(n);
}

void choose_flush() {
  each_file = !little_else_dirty(0);
}

void commit(const std::vector<Outcome*>& batch) {
  // Memory runs out: the files not yet renamed fail, their temporary files
  // removed.
  try {
    commit_batch(batch);
  } catch (const std::bad_alloc&) {
    for (Outcome* o : batch) {
      if (o->state == Outcome::State::pending) {
        o->state = Outcome::State::failed;
        o->out_of_memory = true;
      }
      o->temp.reset();
    }
  }
}

}  // namespace blanktidy
