#include "blanktidy/commit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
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

}  // namespace

TempFile::~TempFile() {
  if (fd >= 0) close(fd);
  if (made) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!renamed) unlinkat(dirfd, name, 0);
    (previous != nullptr ? previous->next : r.first) = next;
    if (next != nullptr) next->previous = previous;
  }
  if (dirfd >= 0) close(dirfd);
}

int TempFile::open_beside(const std::string& base, std::string& error) {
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

// At least this many threads share the flushes and renames of a batch.
constexpr std::size_t kFlushThreads = 16;

void commit_batch(const std::vector<Outcome*>& batch, std::size_t threads) {
  // Where little else waits to be written, one syncfs for each file system
  // (where it fails, an fsync of each file tells which of them did not reach
  // the disk); else an fsync of each file, which waits for its data alone.
  std::uint64_t bytes = 0;
  for (const Outcome* o : batch) bytes += o->bytes;
  std::map<dev_t, bool> flushed;
  if (little_else_dirty(bytes)) {
    for (const Outcome* o : batch) {
      if (flushed.contains(o->device)) continue;
      Descriptor fd(openat(o->temp->dirfd, o->temp->name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      flushed[o->device] = fd.fd >= 0 && syncfs(fd.fd) == 0;
    }
  }
  auto replace = [&](Outcome* o) {
    std::string error;
    TempFile& temp = *o->temp;
    auto together = flushed.find(o->device);
    if ((together == flushed.end() || !together->second) && !flush_at(temp.dirfd, temp.name)) {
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
    temp.renamed = error.empty();
    o->state = error.empty() ? Outcome::State::changed : Outcome::State::failed;
    o->message = error;
  };
  // Then each directory that got a file is flushed once, so that the new
  // names are on the disk before the files are reported changed. Found
  // between the two steps, in room reserved before.
  struct Directory {
    dev_t device;
    ino_t inode;
    int fd;
    int error = 0;
  };
  std::vector<Directory> directories;
  directories.reserve(batch.size());
  std::vector<std::size_t> directory_of(batch.size(), batch.size());
  auto find_directories = [&]() noexcept {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      struct stat st;
      int fd = batch[i]->temp->dirfd;
      if (batch[i]->state != Outcome::State::changed || fstat(fd, &st) != 0) continue;
      std::size_t d = 0;
      while (d < directories.size() &&
             (directories[d].device != st.st_dev || directories[d].inode != st.st_ino)) {
        ++d;
      }
      if (d == directories.size()) directories.push_back({st.st_dev, st.st_ino, fd});
      directory_of[i] = d;
    }
  };
  // A rename over a file frees the old one's blocks, which takes the file
  // system a while, and flushes wait for the disk (together they wait about
  // as long as one): the flushes and renames of a batch, and then the
  // flushes of the directories, are shared among threads, more of them than
  // there are jobs.
  std::size_t count = std::clamp<std::size_t>(batch.size(), 1, std::max(threads, kFlushThreads));
  std::barrier renamed(static_cast<std::ptrdiff_t>(count), find_directories);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> next_directory{0};
  auto share = [&] {
    for (std::size_t i; (i = next++) < batch.size();) replace(batch[i]);
    renamed.arrive_and_wait();
    for (std::size_t i; (i = next_directory++) < directories.size();) {
      // A directory that may be searched but not read cannot be flushed.
      Directory& d = directories[i];
      if (fsync(d.fd) != 0 && errno != EBADF) d.error = errno;
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(count - 1);
  try {
    while (helpers.size() + 1 < count) helpers.emplace_back(share);
  } catch (const std::system_error&) {
    // Fewer helpers: this thread does the rest.
  }
  for (std::size_t missing = helpers.size() + 1; missing < count; ++missing) {
    renamed.arrive_and_drop();
  }
  share();
  for (std::thread& t : helpers) t.join();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    std::size_t d = directory_of[i];
    if (d < directories.size() && directories[d].error != 0) {
      batch[i]->state = Outcome::State::failed;
      batch[i]->message = describe(directories[d].error);
    }
    // The temporary file goes unless it is the original now, and the
    // directory's descriptor with it.
    batch[i]->temp.reset();
  }
}

}  // namespace

void commit(const std::vector<Outcome*>& batch, std::size_t threads) {
  // Memory runs out before the renames (the room for the steps is taken
  // first): the batch fails, its temporary files removed.
  try {
    commit_batch(batch, threads);
  } catch (const std::bad_alloc&) {
    for (Outcome* o : batch) {
      if (o->state == Outcome::State::pending) {
        o->state = Outcome::State::failed;
        o->message = describe(ENOMEM);
      }
      o->temp.reset();
    }
  }
}

}  // namespace blanktidy
