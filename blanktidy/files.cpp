#include "blanktidy/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "blanktidy/commit.h"
#include "blanktidy/content.h"
#include "blanktidy/diff.h"
#include "blanktidy/fast_trim.h"
#include "blanktidy/open_path.h"
#include "blanktidy/rights.h"
#include "blanktidy/rules.h"

namespace blanktidy {

namespace {

// The Tidier gets the file in pieces of this size; the output goes out in
// buffers of the same size.
constexpr std::size_t kPiece = 128 * 1024;
constexpr const char* kBinaryLeftAlone = "binary, left alone";

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The Tidier's output, compared with the input as it comes. From the first
// difference on it goes to an output file (opened then, and started with the
// equal part copied from the input); without an opener (--check) it is only
// counted. An opener that makes it in memory sets the bound of its size.
class Output final : public Sink {
 public:
  using Opener = std::function<int(std::string& error, std::uint64_t* memory)>;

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
    if (memory_ != 0 && out_ > memory_) {
      error_ = kMemorySpoolFull;
      return;
    }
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
    fd_ = open_(error_, &memory_);
    if (fd_ < 0) return;
    if (memory_ != 0 && out_ > memory_) {
      error_ = kMemorySpoolFull;
      return;
    }
    // The equal part: from the piece in memory when it holds it all, so
    // that a small file goes out in one write.
    if (window_at_ == 0 && out_ <= window_size_ && out_ <= kPiece) {
      std::memcpy(buffer_.get(), window_, out_);
      used_ = out_;
      return;
    }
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
      // The trim hands on stretches of the input itself, mostly: the same
      // bytes, or bytes that memcmp finds equal at its speed.
      std::size_t equal = k;
      if (input != data + same && std::memcmp(input, data + same, k) != 0) {
        equal = static_cast<std::size_t>(std::mismatch(data + same, data + same + k, input).first -
                                         (data + same));
      }
      same += equal;
      if (equal < k) return same;
    }
    return same;
  }

  static constexpr std::size_t kScratch = 16 * 1024;

  int in_;
  off_t start_;
  Opener open_;
  std::uint64_t memory_ = 0;  // the most the output file in memory takes, or 0
  std::uint64_t out_ = 0;     // bytes of output so far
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
// trimming goes through a FastTrim where it can. An input of known size
// (size, else -1) shorter than a piece is read once, as a whole: the probe,
// the choice of the engine and the trim all work on that buffer.
StreamEnd tidy_stream(int in, off_t start, std::int64_t size, const std::optional<Rules>& rules,
                      Output& out, std::string& error, LiteralFault& fault, std::string& note) {
  // One piece buffer for each thread, for all its files.
  static thread_local std::unique_ptr<char[]> buffer(new char[kPiece]);
  char* piece = buffer.get();
  std::uint64_t at = 0;
  // A file that grows meanwhile is tidied as it was when its size was taken
  // (and then not replaced: its size differs).
  bool whole = size >= 0 && size < static_cast<std::int64_t>(kPiece);
  ssize_t whole_size = -1;
  if (whole) {
    whole_size = size == 0 ? 0 : read_at(in, piece, static_cast<std::size_t>(size), start);
    if (whole_size < 0) {
      error = describe(errno);
      return StreamEnd::failed;
    }
  }
  // The piece of the file from offset from on; false after a failed read.
  ssize_t k = 0;
  auto read_piece = [&](std::uint64_t from) {
    if (whole) {
      k = from == 0 ? whole_size : 0;
      return true;
    }
    k = read_at(in, piece, kPiece, start + static_cast<off_t>(from));
    if (k < 0) error = describe(errno);
    return k >= 0;
  };
  if (!read_piece(0)) return StreamEnd::failed;
  // For C and C++ the whole file may be looked through first (a binary file
  // is not read further), then read again from its start.
  bool failed = false;
  auto lexer_needed = [&](Language language) {
    LexerNeeded scan(language);
    for (std::uint64_t scanned = 0; k > 0 && !scan.feed({piece, static_cast<std::size_t>(k)});) {
      scanned += static_cast<std::uint64_t>(k);
      if (!read_piece(scanned)) {
        failed = true;
        return true;
      }
    }
    bool needed = scan.finish();
    if (!read_piece(0)) failed = true;
    return needed;
  };
  const Engine engine = choose_engine(rules, {piece, static_cast<std::size_t>(k)},
                                      static_cast<std::size_t>(k) < kPiece, true, lexer_needed);
  if (failed) return StreamEnd::failed;
  if (engine.kind == Engine::Kind::as_is) return StreamEnd::binary;
  FastTrim::Reread reread;
  if (engine.kind == Engine::Kind::fast_trim) {
    reread = [&](std::uint64_t from, std::uint64_t n, Sink& sink) {
      if (whole) {
        std::uint64_t held = static_cast<std::uint64_t>(whole_size);
        if (from > held || n > held - from) {
          error = "file shrank while being read";
          return;
        }
        sink.write(piece + from, static_cast<std::size_t>(n));
        return;
      }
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
    };
  }
  Content content(engine, out, std::move(reread));
  while (k > 0) {
    out.set_window(piece, at, static_cast<std::size_t>(k));
    std::string_view text(piece, static_cast<std::size_t>(k));
    at += static_cast<std::uint64_t>(k);
    content.feed(text);
    if (!out.error().empty() || !error.empty()) break;
    if (!read_piece(at)) return StreamEnd::failed;
  }
  if (out.error().empty() && error.empty()) {
    out.set_window(nullptr, 0, 0);
    switch (content.finish(error, fault)) {
      case Content::End::failed:
        return StreamEnd::failed;
      case Content::End::literal_fault:
        return StreamEnd::literal_fault;
      default:
        break;
    }
    note = content.note();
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

Outcome tidy_named(const std::string& path, const Options& options, const FileRules& rules,
                   DirectoryCache& directories, bool seen_regular, std::string& note) {
  // A temporary file of this or an earlier run is no source.
  if (is_temporary_name(base_name(path))) return ended(Outcome::State::unchanged);
  auto temp = std::make_shared<TempFile>();
  Parent parent;
  temp->directory = directories.open(path, parent);
  if (temp->directory == nullptr) return ended(Outcome::State::failed, parent.error);
  temp->dirfd = temp->directory->fd;
  const char* base = parent.base.c_str();
  // A device is not opened (an open can rewind a tape); a name is looked at
  // first unless the caller just did.
  struct stat st;
  if (!seen_regular || parent.slash) {
    if (fstatat(temp->dirfd, base, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return ended(Outcome::State::failed, describe(errno));
    }
    if (S_ISLNK(st.st_mode)) return ended(Outcome::State::left_alone, "symbolic link, left alone");
    if (S_ISDIR(st.st_mode)) return ended(Outcome::State::left_alone, "directory, left alone");
    if (parent.slash) return ended(Outcome::State::failed, describe(ENOTDIR));
    if (!S_ISREG(st.st_mode)) {
      return ended(Outcome::State::left_alone, "not a regular file, left alone");
    }
  }
  // No blocking open of a FIFO, no following of a link that replaced the file.
  Descriptor in(
      openat(temp->dirfd, base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.fd < 0 && errno == ELOOP) {
    return ended(Outcome::State::left_alone, "symbolic link, left alone");
  }
  if (in.fd < 0 || fstat(in.fd, &st) != 0) return ended(Outcome::State::failed, describe(errno));
  if (!S_ISREG(st.st_mode)) {
    return ended(Outcome::State::left_alone, "not a regular file, left alone");
  }
  if (!rules.rules) return ended(Outcome::State::kept, rules.kept);
  if (st.st_size > kSparseMinimum && st.st_blocks * 512 < st.st_size / 2) {
    return ended(Outcome::State::kept, "sparse file, left alone");
  }

  Descriptor fresh;  // --diff, --verbose --check: the tidied text
  bool keep_text = options.diff || options.findings();
  Output::Opener opener;
  // A --check with a summary keeps the tidied text too, to count its lines.
  if (keep_text || (options.check && options.summary)) {
    opener = [&](std::string& error, std::uint64_t*) { return fresh.fd = open_spool(error); };
  } else if (!options.check) {
    opener = [&](std::string& error, std::uint64_t*) {
      return temp->open_beside(parent.base, in.fd, error);
    };
  }
  Output out(in.fd, 0, opener);
  std::string error;
  LiteralFault fault;
  switch (tidy_stream(in.fd, 0, st.st_size, rules.rules, out, error, fault, note)) {
    case StreamEnd::binary:
      return ended(Outcome::State::kept, kBinaryLeftAlone);
    case StreamEnd::failed:
      return ended(Outcome::State::failed, error);
    case StreamEnd::literal_fault:
      return ended(Outcome::State::failed, fault_message(fault));
    case StreamEnd::tidied:
      break;
  }
  if (!out.differs()) return ended(Outcome::State::unchanged);
  Text old{in.fd, 0, static_cast<std::uint64_t>(st.st_size)};
  if (keep_text) return changed_with_text(options, path, old, {fresh.fd, 0, out.size()});
  // The lines for the summary: a count, not the file's fault if it fails.
  std::uint64_t lines = 0;
  if (options.summary) {
    std::string ignored;
    lines = changed_lines(old, {options.check ? fresh.fd : temp->fd, 0, out.size()}, ignored);
  }
  if (options.check) {
    Outcome o = ended(Outcome::State::changed);
    o.lines = lines;
    return o;
  }

  // The original's rights, once nothing more is written (a write clears
  // set-user-ID bits and file capabilities).
  if (!copy_rights(in.fd, st, temp->fd, error)) return ended(Outcome::State::failed, error);
  // Flushed here, beside the other jobs' flushes, when much else waits to be
  // written; else started writing out now, so that the syncfs of the batch
  // finds less to do (a hint: its result does not matter). Then closed.
  bool flushed = flush_each_file();
  if (flushed && fsync(temp->fd) != 0) return ended(Outcome::State::failed, describe(errno));
  if (!flushed) sync_file_range(temp->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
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
  o.flushed = flushed;
  o.lines = lines;
  return o;
}

}  // namespace

Outcome tidy_file(const std::string& path, const Options& options, const FileRules& rules,
                  DirectoryCache& directories, bool seen_regular) {
  // Memory runs out: the temporary file is removed on the way out.
  try {
    std::string note;
    Outcome o = tidy_named(path, options, rules, directories, seen_regular, note);
    o.note = std::move(note);
    return o;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

namespace {

// Standard input as it was, from offset start of in and then (unless the
// copy took all of it) the rest of descriptor 0, to standard output: what a
// filter's user gets where the tidied text cannot be made. The outcome is
// failed with message, or with the reason of the copy when it fails too.
Outcome pass_through(int in, off_t start, std::uint64_t n, bool rest, std::string message) {
  std::string error;
  copy_range(in, start, 1, n, error);
  if (!error.empty()) error = "standard output: " + error;
  if (error.empty() && rest) {
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (;;) {
      ssize_t k = read(0, buffer.get(), kPiece);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        if (k < 0) error = describe(errno);
        break;
      }
      if (!write_all(1, buffer.get(), static_cast<std::size_t>(k))) {
        error = "standard output: " + describe(errno);
        break;
      }
    }
  }
  return ended(Outcome::State::failed, error.empty() ? message : error);
}

}  // namespace

Outcome tidy_standard_input(const Options& options, const FileRules& rules) {
  // The tidied text goes to standard output: where it cannot be made, the
  // input goes there as it was, so that an editor's buffer stays whole.
  bool filter = !options.check && !options.diff;
  // The input is read twice (once more when it is left as it was), so
  // anything but a regular file is first copied to a spool file.
  int in = 0;
  off_t start = 0;
  Descriptor spool;
  std::string error;
  struct stat st;
  if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode) || (start = lseek(0, 0, SEEK_CUR)) < 0) {
    start = 0;
    std::uint64_t memory = 0;
    spool.fd = open_spool(error, &memory);
    if (spool.fd < 0)
      return filter ? pass_through(0, 0, 0, true, error) : ended(Outcome::State::failed, error);
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (std::uint64_t copied = 0;;) {
      ssize_t k = read(0, buffer.get(), kPiece);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) return ended(Outcome::State::failed, describe(errno));
      if (k == 0) break;
      auto n = static_cast<std::size_t>(k);
      if (memory != 0 && copied + n > memory) {
        error = kMemorySpoolFull;
      } else if (!write_all(spool.fd, buffer.get(), n)) {
        error = "temporary file: " + describe(errno);
      }
      if (!error.empty()) {
        if (!filter) return ended(Outcome::State::failed, error);
        // What was read (the spool's part, then the piece in the buffer),
        // and then the rest.
        std::string failed;
        copy_range(spool.fd, 0, 1, copied, failed);
        if (failed.empty() && !write_all(1, buffer.get(), n)) failed = describe(errno);
        if (!failed.empty()) return ended(Outcome::State::failed, "standard output: " + failed);
        return pass_through(0, 0, 0, true, error);
      }
      copied += n;
    }
    in = spool.fd;
  }

  Descriptor result;
  bool keep_text = options.diff || options.findings();
  Output::Opener opener;
  if (!options.check || keep_text || options.summary) {
    opener = [&](std::string& e, std::uint64_t* memory) {
      return result.fd = open_spool(e, filter ? memory : nullptr);
    };
  }
  Output out(in, start, opener);
  LiteralFault fault;
  std::string note;
  StreamEnd end = tidy_stream(in, start, -1, rules.rules, out, error, fault, note);
  if (end == StreamEnd::failed) {
    off_t size = filter ? lseek(in, 0, SEEK_END) : -1;
    if (size < start) return ended(Outcome::State::failed, error);
    return pass_through(in, start, static_cast<std::uint64_t>(size - start), false, error);
  }
  Outcome o = ended(Outcome::State::unchanged);
  if (!rules.rules) {
    o = ended(Outcome::State::kept, rules.kept);
  } else if (end == StreamEnd::binary) {
    o = ended(Outcome::State::kept, kBinaryLeftAlone);
  } else if (end == StreamEnd::literal_fault) {
    o = ended(Outcome::State::failed, fault_message(fault));
  } else if (end == StreamEnd::tidied && out.differs()) {
    o.state = Outcome::State::changed;
  }
  o.note = note;
  if ((keep_text || options.summary) && o.state == Outcome::State::changed) {
    if (fstat(in, &st) != 0) return ended(Outcome::State::failed, describe(errno));
    Text old{in, start, static_cast<std::uint64_t>(std::max<off_t>(st.st_size - start, 0))};
    if (keep_text) {
      // Named as --assume-filename names it, else "-".
      std::string name = options.assume_filename.empty() ? "-" : options.assume_filename;
      Outcome t = changed_with_text(options, name, old, {result.fd, 0, out.size()});
      t.note = std::move(note);
      return t;
    }
    std::string ignored;  // the summary's count, not the input's fault
    o.lines = changed_lines(old, {result.fd, 0, out.size()}, ignored);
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
