#include "blanktidy/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "blanktidy/diff.h"
#include "blanktidy/fast_trim.h"
#include "blanktidy/open_path.h"
#include "blanktidy/rights.h"

namespace blanktidy {

std::string describe(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, data, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = ENOSPC;
      return false;
    }
    data += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

int open_spool(std::string& error) {
  const char* dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string path = std::string(dir) + "/blanktidy.XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());
  }
  if (fd < 0) error = describe(errno);
  return fd;
}

bool is_binary(std::string_view start) {
  // A byte order mark of UTF-16 or UTF-32 (FF FE, FE FF, FF FE 00 00,
  // 00 00 FE FF): its text need hold no NUL, but a blank and a line feed
  // are two or four bytes there, which byte rules would break. The UTF-8
  // mark (EF BB BF) starts a text like any other.
  if (start.starts_with("\xff\xfe") || start.starts_with("\xfe\xff")) return true;
  return start.substr(0, kBinaryProbe).find('\0') != std::string_view::npos;
}

std::string fault_message(const LiteralFault& fault) {
  return "line " + std::to_string(fault.line) + ", column " + std::to_string(fault.column) +
         ": a literal would change (a fault of blanktidy); left alone";
}

namespace {

// The Tidier gets the file in pieces of this size; the output goes out in
// buffers of the same size.
constexpr std::size_t kPiece = 128 * 1024;

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::int64_t mtime_ns(const struct stat& st) {
  return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Reads up to n bytes at offset at, fewer only at the end of the file.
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

// Appends n bytes of in, from offset at, to out; sets error when it fails.
void copy_range(int in, off_t at, int out, std::uint64_t n, std::string& error) {
  // In the kernel where it can (both regular files), else through a buffer.
  while (n > 0) {
    ssize_t k = copy_file_range(in, &at, out, nullptr, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    n -= static_cast<std::uint64_t>(k);
  }
  std::unique_ptr<char[]> buffer;
  if (n > 0) buffer.reset(new char[kPiece]);
  while (n > 0) {
    ssize_t k = read_at(in, buffer.get(), std::min<std::uint64_t>(n, kPiece), at);
    if (k <= 0) {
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

// The Tidier's output, compared with the input as it comes. From the first
// difference on it goes to an output file (opened then, and started with the
// equal part copied from the input); without an opener (--check) it is only
// counted.
class Output final : public Sink {
 public:
  using Opener = std::function<int(std::string& error)>;

  Output(int in, off_t start, Opener open) : in_(in), start_(start), open_(std::move(open)) {}

  // The piece of input last read, which most comparisons fall into.
  void set_window(const char* data, std::uint64_t at, std::size_t n) {
    window_ = data;
    window_at_ = at;
    window_size_ = n;
  }

  void write(const char* data, std::size_t n) override {
    if (!error_.empty()) return;
    if (!differs_) {
      std::size_t same = same_prefix(data, n);
      out_ += same;
      if (same == n || !error_.empty()) return;
      differs_ = true;
      data += same;
      n -= same;
      start_output();
    }
    out_ += n;
    if (fd_ < 0 || !error_.empty()) return;
    while (n > 0) {
      std::size_t k = std::min(n, kPiece - used_);
      std::memcpy(buffer_.get() + used_, data, k);
      used_ += k;
      data += k;
      n -= k;
      if (used_ == kPiece) flush();
    }
  }

  // At the end of an input of input_size bytes: an output that is only a
  // part of the input differs too. Then writes what is buffered.
  void end(std::uint64_t input_size) {
    if (!differs_ && error_.empty() && out_ != input_size) {
      differs_ = true;
      start_output();
    }
    flush();
  }

  bool differs() const { return differs_; }
  std::uint64_t size() const { return out_; }
  const std::string& error() const { return error_; }

 private:
  void start_output() {
    if (!open_) return;
    buffer_.reset(new char[kPiece]);  // before the file exists
    fd_ = open_(error_);
    if (fd_ < 0) return;
    copy_range(in_, start_, fd_, out_, error_);
  }

  void flush() {
    if (fd_ >= 0 && error_.empty() && !write_all(fd_, buffer_.get(), used_)) {
      error_ = describe(errno);
    }
    used_ = 0;
  }

  // How many of the n bytes at data equal the input at the output's offset.
  std::size_t same_prefix(const char* data, std::size_t n) {
    std::size_t same = 0;
    while (same < n) {
      std::uint64_t at = out_ + same;
      const char* input;
      std::size_t available;
      if (at >= window_at_ && at < window_at_ + window_size_) {
        input = window_ + (at - window_at_);
        available = window_size_ - (at - window_at_);
      } else {
        if (!(at >= scratch_at_ && at < scratch_at_ + scratch_size_)) {
          if (!scratch_) scratch_.reset(new char[kScratch]);
          ssize_t k = read_at(in_, scratch_.get(), kScratch, start_ + static_cast<off_t>(at));
          if (k < 0) {
            error_ = describe(errno);
            return same;
          }
          if (k == 0) return same;  // the input ends here
          scratch_at_ = at;
          scratch_size_ = static_cast<std::size_t>(k);
        }
        input = scratch_.get() + (at - scratch_at_);
        available = scratch_size_ - (at - scratch_at_);
      }
      std::size_t k = std::min(available, n - same);
      std::size_t equal = static_cast<std::size_t>(
          std::mismatch(data + same, data + same + k, input).first - (data + same));
      same += equal;
      if (equal < k) return same;
    }
    return same;
  }

  static constexpr std::size_t kScratch = 16 * 1024;

  int in_;
  off_t start_;
  Opener open_;
  std::uint64_t out_ = 0;  // bytes of output so far
  bool differs_ = false;
  std::string error_;
  int fd_ = -1;  // owned by whoever opened it
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  const char* window_ = nullptr;
  std::uint64_t window_at_ = 0;
  std::size_t window_size_ = 0;
  std::unique_ptr<char[]> scratch_;
  std::uint64_t scratch_at_ = 0;
  std::size_t scratch_size_ = 0;
};

enum class StreamEnd { tidied, binary, failed, literal_fault };

// Runs the input (read at offset start on) through a Tidier into out; plain
// trimming goes through a FastTrim where it can.
StreamEnd tidy_stream(int in, off_t start, const Rules& rules, Output& out, std::string& error,
                      LiteralFault& fault) {
  // One piece buffer for each thread, for all its files.
  static thread_local std::unique_ptr<char[]> buffer(new char[kPiece]);
  char* piece = buffer.get();
  std::uint64_t at = 0;
  // The piece of the file from offset from on; false after a failed read.
  ssize_t k = 0;
  auto read_piece = [&](std::uint64_t from) {
    k = read_at(in, piece, kPiece, start + static_cast<off_t>(from));
    if (k < 0) error = describe(errno);
    return k >= 0;
  };
  if (!read_piece(0)) return StreamEnd::failed;
  if (is_binary({piece, static_cast<std::size_t>(k)})) return StreamEnd::binary;

  std::optional<Tidier> tidier;
  std::optional<FastTrim> fast;
  bool lexer_needed = false;
  if (plain_trim(rules) && lexed(rules.language)) {
    // The whole file is looked through first, then read again from its start.
    LexerNeeded scan;
    for (std::uint64_t scanned = 0; k > 0 && !scan.feed({piece, static_cast<std::size_t>(k)});) {
      scanned += static_cast<std::uint64_t>(k);
      if (!read_piece(scanned)) return StreamEnd::failed;
    }
    lexer_needed = scan.finish();
    if (!read_piece(0)) return StreamEnd::failed;
  }
  if (plain_trim(rules) && !lexer_needed) {
    fast.emplace(rules, [&](std::uint64_t from, std::uint64_t n, Sink& sink) {
      char run[4096];
      while (n > 0 && error.empty()) {
        ssize_t got = read_at(in, run, std::min<std::uint64_t>(n, sizeof run),
                              start + static_cast<off_t>(from));
        if (got <= 0) {
          error = got < 0 ? describe(errno) : "file shrank while being read";
          return;
        }
        sink.write(run, static_cast<std::size_t>(got));
        from += static_cast<std::uint64_t>(got);
        n -= static_cast<std::uint64_t>(got);
      }
    });
  } else {
    tidier.emplace(rules);
  }
  while (k > 0) {
    out.set_window(piece, at, static_cast<std::size_t>(k));
    std::string_view text(piece, static_cast<std::size_t>(k));
    fast ? fast->feed(text, out) : tidier->feed(text, out);
    at += static_cast<std::uint64_t>(k);
    if (!out.error().empty() || !error.empty()) break;
    if (!read_piece(at)) return StreamEnd::failed;
  }
  if (out.error().empty() && error.empty()) {
    out.set_window(nullptr, 0, 0);
    fast ? fast->finish(out) : tidier->finish(out);
    if (tidier && tidier->spill_error() != 0) {
      error = "temporary file: " + describe(tidier->spill_error());
      return StreamEnd::failed;
    }
    if (const LiteralFault* f = tidier ? tidier->literal_fault() : nullptr) {
      fault = *f;
      return StreamEnd::literal_fault;
    }
    out.end(at);
  }
  if (error.empty()) error = out.error();
  return error.empty() ? StreamEnd::tidied : StreamEnd::failed;
}

Outcome ended(Outcome::State state, std::string message = {}) {
  Outcome o;
  o.state = state;
  o.message = std::move(message);
  return o;
}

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

}  // namespace

struct TempFile {
  int dirfd = -1;  // the directory of the original and of the temporary file
  int fd = -1;
  char name[32] = {};
  bool made = false;     // the name exists and is in the registry
  bool renamed = false;  // it is the original now
  TempFile* previous = nullptr;
  TempFile* next = nullptr;

  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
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

  // Creates it beside base, for the owner alone; the original must be
  // writable.
  int open_beside(const std::string& base, std::string& error) {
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
    // Its rights come from the original once it is written (copy_rights).
    return fd;
  }
};

void remove_temporary_files() {
  Registry& r = registry();
  r.mutex.lock();  // and never unlocked: no file is made or removed after this
  for (TempFile* t = r.first; t != nullptr; t = t->next) unlinkat(t->dirfd, t->name, 0);
}

namespace {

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

}  // namespace

Rules rules_for(const Options& options, Language language) {
  Rules rules;
  rules.mode = lexed(language) ? options.mode : Mode::trim;
  rules.stops = options.stops;
  rules.strip_bit7 = options.strip_bit7;
  rules.language = language;
  if (options.final_newline) rules.final_newline = FinalNewline::exact;
  rules.line_ends = options.line_ends;
  return rules;
}

Rules rules_for_path(const Options& options, const std::string& path) {
  return rules_for(options, language_for(base_name(path)));
}

namespace {

Outcome tidy_named(const std::string& path, const Options& options) {
  // A temporary file of this or an earlier run is no source.
  if (is_temporary_name(base_name(path))) return ended(Outcome::State::unchanged);
  auto temp = std::make_shared<TempFile>();
  Parent parent = open_parent(path);
  if (parent.fd < 0) return ended(Outcome::State::failed, parent.error);
  temp->dirfd = parent.fd;
  const char* base = parent.base.c_str();
  struct stat st;
  if (fstatat(temp->dirfd, base, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return ended(Outcome::State::failed, describe(errno));
  }
  if (S_ISLNK(st.st_mode)) return ended(Outcome::State::left_alone, "symbolic link, left alone");
  if (S_ISDIR(st.st_mode)) return ended(Outcome::State::left_alone, "directory, left alone");
  if (parent.slash) return ended(Outcome::State::failed, describe(ENOTDIR));
  if (!S_ISREG(st.st_mode)) {
    return ended(Outcome::State::left_alone, "not a regular file, left alone");
  }
  // No blocking open of a FIFO, no following of a link that replaced the file.
  Descriptor in(
      openat(temp->dirfd, base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.fd < 0 || fstat(in.fd, &st) != 0) return ended(Outcome::State::failed, describe(errno));
  if (!S_ISREG(st.st_mode)) {
    return ended(Outcome::State::left_alone, "not a regular file, left alone");
  }
  if (st.st_size > kSparseMinimum && st.st_blocks * 512 < st.st_size / 2) {
    return ended(Outcome::State::unchanged);  // sparse: left alone like a binary file
  }

  Descriptor fresh;  // --diff, --verbose --check: the tidied text
  bool keep_text = options.diff || (options.check && options.verbose);
  Output::Opener opener;
  if (keep_text) {
    opener = [&](std::string& error) { return fresh.fd = open_spool(error); };
  } else if (!options.check) {
    opener = [&](std::string& error) { return temp->open_beside(parent.base, error); };
  }
  Output out(in.fd, 0, opener);
  std::string error;
  LiteralFault fault;
  switch (tidy_stream(in.fd, 0, rules_for_path(options, path), out, error, fault)) {
    case StreamEnd::binary:
      return ended(Outcome::State::unchanged);
    case StreamEnd::failed:
      return ended(Outcome::State::failed, error);
    case StreamEnd::literal_fault:
      return ended(Outcome::State::failed, fault_message(fault));
    case StreamEnd::tidied:
      break;
  }
  if (!out.differs()) return ended(Outcome::State::unchanged);
  if (keep_text) {
    Text old{in.fd, 0, static_cast<std::uint64_t>(st.st_size)};
    return changed_with_text(options, path, old, {fresh.fd, 0, out.size()});
  }
  if (options.check) return ended(Outcome::State::changed);

  // The original's rights, once nothing more is written (a write clears
  // set-user-ID bits and file capabilities).
  if (!copy_rights(in.fd, st, temp->fd, error)) return ended(Outcome::State::failed, error);
  // Start writing it out now, so that the flush of the batch finds less to
  // do (a hint: its result does not matter); then close it.
  sync_file_range(temp->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  int fd = temp->fd;
  temp->fd = -1;
  if (close(fd) != 0) return ended(Outcome::State::failed, describe(errno));
  Outcome o = ended(Outcome::State::pending);
  o.temp = std::move(temp);
  o.base = std::move(parent.base);
  o.device = st.st_dev;
  o.inode = st.st_ino;
  o.size = st.st_size;
  o.mtime_ns = mtime_ns(st);
  o.bytes = out.size();
  return o;
}

// Flushes the file name in dirfd to disk.
bool flush_at(int dirfd, const char* name) {
  Descriptor fd(openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd.fd >= 0 && fsync(fd.fd) == 0;
}

}  // namespace

Outcome tidy_file(const std::string& path, const Options& options) {
  // Memory runs out: the temporary file is removed on the way out.
  try {
    return tidy_named(path, options);
  } catch (const std::bad_alloc&) {
    return ended(Outcome::State::failed, describe(ENOMEM));
  }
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

Outcome tidy_standard_input(const Options& options) {
  Language language = options.assume_filename.empty()
                          ? Language::c_or_cpp
                          : language_for(base_name(options.assume_filename));
  // The input is read twice (once more when it is left as it was), so
  // anything but a regular file is first copied to a spool file.
  int in = 0;
  off_t start = 0;
  Descriptor spool;
  std::string error;
  struct stat st;
  if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode) || (start = lseek(0, 0, SEEK_CUR)) < 0) {
    start = 0;
    spool.fd = open_spool(error);
    if (spool.fd < 0) return ended(Outcome::State::failed, error);
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (;;) {
      ssize_t k = read(0, buffer.get(), kPiece);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) return ended(Outcome::State::failed, describe(errno));
      if (k == 0) break;
      if (!write_all(spool.fd, buffer.get(), static_cast<std::size_t>(k))) {
        return ended(Outcome::State::failed, describe(errno));
      }
    }
    in = spool.fd;
  }

  Descriptor result;
  bool keep_text = options.diff || (options.check && options.verbose);
  Output::Opener opener;
  if (!options.check || keep_text)
    opener = [&](std::string& e) { return result.fd = open_spool(e); };
  Output out(in, start, opener);
  LiteralFault fault;
  StreamEnd end = tidy_stream(in, start, rules_for(options, language), out, error, fault);
  if (end == StreamEnd::failed) return ended(Outcome::State::failed, error);
  Outcome o = ended(Outcome::State::unchanged);
  if (end == StreamEnd::literal_fault) {
    o = ended(Outcome::State::failed, fault_message(fault));
  } else if (end == StreamEnd::tidied && out.differs()) {
    o.state = Outcome::State::changed;
  }
  if (keep_text && o.state == Outcome::State::changed) {
    // Named as --assume-filename names it, else "-".
    std::string name = options.assume_filename.empty() ? "-" : options.assume_filename;
    if (fstat(in, &st) != 0) return ended(Outcome::State::failed, describe(errno));
    Text old{in, start, static_cast<std::uint64_t>(std::max<off_t>(st.st_size - start, 0))};
    return changed_with_text(options, name, old, {result.fd, 0, out.size()});
  }
  if (options.check || options.diff) return o;

  off_t size = lseek(in, 0, SEEK_END);
  if (o.state == Outcome::State::changed) {
    copy_range(result.fd, 0, 1, out.size(), error);
  } else if (size < start) {
    error = "file shrank while being read";
  } else {
    copy_range(in, start, 1, static_cast<std::uint64_t>(size - start), error);
  }
  if (!error.empty()) return ended(Outcome::State::failed, "standard output: " + error);
  return o;
}

}  // namespace blanktidy
