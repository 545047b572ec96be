#include "blanktidy/diff.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "blanktidy/io.h"
#include "blanktidy/outcome.h"
#include "blanktidy/report.h"

namespace blanktidy {
namespace {

constexpr std::size_t kBuffer = 32 * 1024;

// Reads n bytes of text at offset at (from its start) into buffer.
bool read_exact(const Text& text, std::uint64_t at, char* buffer, std::size_t n,
                std::string& error) {
  while (n > 0) {
    ssize_t k = pread(text.fd, buffer, n, text.start + static_cast<off_t>(at));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      error = k < 0 ? describe(errno) : "file shrank while being read";
      return false;
    }
    buffer += k;
    at += static_cast<std::uint64_t>(k);
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// A line: its offset in the text, its length with the line feed, if any.
struct Line {
  std::uint64_t at = 0;
  std::uint64_t size = 0;
  bool feed = false;  // ends with a line feed (else with the text)
  std::uint64_t body() const { return size - (feed ? 1 : 0); }
};

// The lines of a text one after another, from offset from on, through a
// buffer of kBuffer bytes.
class Lines {
 public:
  Lines(const Text& text, char* buffer, std::uint64_t from, std::string& error)
      : text_(text), buffer_(buffer), next_(from), error_(error) {}

  bool next(Line& line) {
    if (next_ >= text_.size || !error_.empty()) return false;
    line.at = next_;
    for (;;) {
      if (next_ < at_ || next_ >= at_ + filled_) {
        filled_ = static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, text_.size - next_));
        at_ = next_;
        if (!read_exact(text_, at_, buffer_, filled_, error_)) return false;
      }
      const char* p = buffer_ + (next_ - at_);
      std::size_t n = filled_ - (next_ - at_);
      const void* feed = std::memchr(p, '\n', n);
      next_ += feed ? static_cast<std::uint64_t>(static_cast<const char*>(feed) - p) + 1 : n;
      if (feed || next_ >= text_.size) {
        line.size = next_ - line.at;
        line.feed = feed != nullptr;
        return true;
      }
    }
  }

  // The line's bytes when they are all in the buffer, else null.
  const char* view(const Line& line) const {
    if (line.at < at_ || line.at + line.size > at_ + filled_) return nullptr;
    return buffer_ + (line.at - at_);
  }

 private:
  const Text& text_;
  char* buffer_;
  std::uint64_t next_;
  std::uint64_t at_ = 0;
  std::size_t filled_ = 0;
  std::string& error_;
};

// Buffered writes to a descriptor; the first error stays.
class Writer {
 public:
  Writer(int fd, std::string& error) : fd_(fd), buffer_(new char[kBuffer]), error_(error) {}

  void put(const char* data, std::size_t n) {
    while (n > 0 && error_.empty()) {
      std::size_t k = std::min(n, kBuffer - used_);
      std::memcpy(buffer_.get() + used_, data, k);
      used_ += k;
      data += k;
      n -= k;
      if (used_ == kBuffer) flush();
    }
  }
  void put(const std::string& s) { put(s.data(), s.size()); }

  // Appends n bytes of text from offset at.
  void copy(const Text& text, std::uint64_t at, std::uint64_t n) {
    while (n > 0 && error_.empty()) {
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, kBuffer - used_));
      if (!read_exact(text, at, buffer_.get() + used_, k, error_)) return;
      used_ += k;
      at += k;
      n -= k;
      if (used_ == kBuffer) flush();
    }
  }

  bool flush() {
    if (error_.empty() && !write_all(fd_, buffer_.get(), used_)) error_ = describe(errno);
    used_ = 0;
    return error_.empty();
  }

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::string& error_;
};

// How two ranges of bytes compare.
enum class Likeness { same, bit7, differ };

Likeness compare(const Text& a, std::uint64_t a_at, const Text& b, std::uint64_t b_at,
                 std::uint64_t n, std::string& error) {
  char x[4096];
  char y[4096];
  Likeness result = Likeness::same;
  while (n > 0) {
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof x));
    if (!read_exact(a, a_at, x, k, error) || !read_exact(b, b_at, y, k, error)) {
      return Likeness::differ;
    }
    if (std::memcmp(x, y, k) != 0) {
      for (std::size_t i = 0; i < k; ++i) {
        if ((x[i] & 0x7F) != (y[i] & 0x7F)) return Likeness::differ;
      }
      result = Likeness::bit7;
    }
    a_at += k;
    b_at += k;
    n -= k;
  }
  return result;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A name as patch and git apply read it after "--- " (prefix before it): in
// quotes, with C escapes, when it holds a quote, a backslash or a control
// byte (a TAB or a line feed ends a name) or ends with a blank (GNU patch
// drops the blanks at the end of an unquoted name, TAB after it or not);
// with a TAB after it (which ends a name) when it holds a blank.
std::string header_name(const std::string& prefix, const std::string& name) {
  std::string plain = prefix + name;
  auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  bool quote = plain.back() == ' ' || std::any_of(plain.begin(), plain.end(), [&](char c) {
                 return c == '"' || c == '\\' || control(c);
               });
  if (!quote) return plain.find(' ') == std::string::npos ? plain : plain + "\t";
  std::string quoted = "\"";
  for (char c : plain) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\t' || c == '\n') {
      quoted += c == '\t' ? "\\t" : "\\n";
    } else if (control(c)) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
      quoted += octal;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The walk over both texts, a pair of lines at a time; the lines of fresh
// past its end are missing (null).
class Pairs {
 public:
  Pairs(const Text& old, const Text& fresh, std::string& error)
      : old_(old),
        fresh_(fresh),
        buffers_(new char[4 * kBuffer]),
        old_lines_(old, buffers_.get(), 0, error),
        fresh_lines_(fresh, buffers_.get() + kBuffer, 0, error),
        error_(error) {}

  // Calls visit(number, old line, fresh line or null, equal) for each line
  // of old; false when reading fails or fresh has a line more than old.
  template <typename Visit>
  bool walk(Visit visit) {
    Line o;
    Line n;
    for (std::uint64_t number = 1;; ++number) {
      bool has_old = old_lines_.next(o);
      bool has_fresh = fresh_lines_.next(n);
      if (!error_.empty()) return false;
      if (!has_old && has_fresh) {
        error_ =
            "internal error: the tidied text has more lines than the file, no diff (a "
            "byte 0x8A that --strip-bit7 makes a line feed, or a fault of blanktidy)";
        return false;
      }
      if (!has_old) return true;
      visit(number, o, has_fresh ? &n : nullptr, has_fresh && same(o, n));
      if (!error_.empty()) return false;
    }
  }

  bool same(const Line& o, const Line& n) {
    if (o.size != n.size || o.feed != n.feed) return false;
    const char* a = old_lines_.view(o);
    const char* b = fresh_lines_.view(n);
    if (a && b) return std::memcmp(a, b, o.size) == 0;
    return compare(old_, o.at, fresh_, n.at, o.size, error_) == Likeness::same;
  }

  // Two buffers for reading lines again, apart from the walk's.
  char* spare(int i) { return buffers_.get() + (2 + i) * kBuffer; }

 private:
  const Text& old_;
  const Text& fresh_;
  std::unique_ptr<char[]> buffers_;
  Lines old_lines_;
  Lines fresh_lines_;
  std::string& error_;
};

// Writes the hunks as the walk finds them.
class Differ {
 public:
  static constexpr std::uint64_t kContext = 3;

  Differ(const Text& old, const Text& fresh, const std::string& name, int out, std::string& error)
      : old_(old),
        fresh_(fresh),
        name_(name),
        out_(out, error),
        pairs_(old, fresh, error),
        error_(error) {}

  bool run() {
    bool ok = pairs_.walk([this](std::uint64_t number, const Line& o, const Line* n, bool equal) {
      pair(number, o, n, equal);
    });
    if (ok && in_hunk_) write_hunk(std::min(after_, kContext));
    return out_.flush() && ok;
  }

  // The lines of old that differ in fresh (or are dropped).
  std::uint64_t changed() const { return changed_; }

 private:
  void pair(std::uint64_t number, const Line& o, const Line* n, bool equal) {
    if (equal) {
      // The last kContext equal lines, for the context before a change.
      ring_[ring_next_ % kContext] = {o.at, n->at};
      ++ring_next_;
      if (in_hunk_ && ++after_ == 2 * kContext + 1) {
        write_hunk(kContext);
        in_hunk_ = false;
      }
      return;
    }
    ++changed_;
    if (!in_hunk_) {
      std::uint64_t before = std::min(ring_next_, kContext);
      first_ = number - before;
      if (before > 0) {
        auto [old_at, fresh_at] = ring_[(ring_next_ - before) % kContext];
        old_at_ = old_at;
        fresh_at_ = fresh_at;
      } else {
        old_at_ = o.at;
        fresh_at_ = n ? n->at : fresh_.size;
      }
      in_hunk_ = true;
      dropped_ = 0;
    }
    if (n == nullptr) ++dropped_;
    last_ = number;
    after_ = 0;
    ring_next_ = 0;
  }

  static std::string range(std::uint64_t first, std::uint64_t count) {
    if (count == 1) return std::to_string(first);
    return std::to_string(count == 0 ? first - 1 : first) + "," + std::to_string(count);
  }

  void write_hunk(std::uint64_t context_after) {
    if (!headed_) {
      out_.put("--- " + header_name("a/", name_) + "\n+++ " + header_name("b/", name_) + "\n");
      headed_ = true;
    }
    std::uint64_t old_count = last_ - first_ + 1 + context_after;
    std::uint64_t fresh_count = old_count - dropped_;
    out_.put("@@ -" + range(first_, old_count) + " +" + range(first_, fresh_count) + " @@\n");
    Lines o_lines(old_, pairs_.spare(0), old_at_, error_);
    Lines n_lines(fresh_, pairs_.spare(1), fresh_at_, error_);
    // A run of changed lines: first the old ones, then the new ones.
    std::uint64_t run_old = 0, run_fresh = 0, run_old_at = 0, run_fresh_at = 0;
    auto end_run = [&] {
      write_lines('-', old_, run_old_at, run_old);
      write_lines('+', fresh_, run_fresh_at, run_fresh);
      run_old = run_fresh = 0;
    };
    for (std::uint64_t i = 0; i < old_count && error_.empty(); ++i) {
      Line o;
      Line n;
      bool has_fresh = i < fresh_count && n_lines.next(n);
      if (!o_lines.next(o)) break;
      if (has_fresh && pairs_.same(o, n)) {
        end_run();
        write_line(' ', old_, o);
        continue;
      }
      if (run_old++ == 0) run_old_at = o.at;
      if (has_fresh && run_fresh++ == 0) run_fresh_at = n.at;
    }
    end_run();
  }

  void write_lines(char mark, const Text& text, std::uint64_t at, std::uint64_t count) {
    if (count == 0) return;
    Lines lines(text, emit_buffer_.get(), at, error_);
    Line line;
    for (std::uint64_t i = 0; i < count && lines.next(line); ++i) write_line(mark, text, line);
  }

  void write_line(char mark, const Text& text, const Line& line) {
    out_.put(&mark, 1);
    out_.copy(text, line.at, line.size);
    if (!line.feed) out_.put(std::string("\n\\ No newline at end of file\n"));
  }

  const Text& old_;
  const Text& fresh_;
  const std::string& name_;
  Writer out_;
  Pairs pairs_;
  std::string& error_;
  std::unique_ptr<char[]> emit_buffer_{new char[kBuffer]};
  bool headed_ = false;
  std::pair<std::uint64_t, std::uint64_t> ring_[kContext];  // offsets in old and fresh
  std::uint64_t ring_next_ = 0;  // equal lines since the last change (or the start)
  bool in_hunk_ = false;
  std::uint64_t first_ = 0;  // the hunk's first line, its offsets in old and fresh
  std::uint64_t old_at_ = 0;
  std::uint64_t fresh_at_ = 0;
  std::uint64_t last_ = 0;     // its last changed line
  std::uint64_t after_ = 0;    // equal lines after it
  std::uint64_t dropped_ = 0;  // lines of old past the end of fresh
  std::uint64_t changed_ = 0;  // lines of old that differ, in all
};

// The blanks at the end of a line's body (before its line feed): blanks and
// TABs, and CRs among them, counted apart.
struct Trailing {
  std::uint64_t blanks = 0;
  std::uint64_t crs = 0;
  std::uint64_t size() const { return blanks + crs; }
};

Trailing trailing(const Text& text, const Line& line, std::string& error) {
  Trailing t;
  char chunk[4096];
  for (std::uint64_t end = line.at + line.body(); end > line.at;) {
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(end - line.at, sizeof chunk));
    if (!read_exact(text, end - k, chunk, k, error)) return t;
    for (std::size_t i = k; i-- > 0;) {
      char c = chunk[i];
      if (is_blank(c)) {
        ++t.blanks;
      } else if (c == '\r') {
        ++t.crs;
      } else {
        return t;
      }
    }
    end -= k;
  }
  return t;
}

// The blanks and TABs at the start of a line, at most limit of them.
std::uint64_t leading(const Text& text, const Line& line, std::uint64_t limit, std::string& error) {
  char chunk[4096];
  std::uint64_t n = 0;
  while (n < limit) {
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(limit - n, sizeof chunk));
    if (!read_exact(text, line.at + n, chunk, k, error)) return n;
    std::size_t i = 0;
    while (i < k && is_blank(chunk[i])) ++i;
    n += i;
    if (i < k) break;
  }
  return n;
}

// What differs between a line and its tidied form (Change bits).
unsigned what_changed(const Text& old, const Line& o, const Text& fresh, const Line& n,
                      std::string& error) {
  Trailing o_end = trailing(old, o, error);
  Trailing n_end = trailing(fresh, n, error);
  std::uint64_t o_lead = leading(old, o, o.body() - o_end.size(), error);
  std::uint64_t n_lead = leading(fresh, n, n.body() - n_end.size(), error);
  std::uint64_t o_middle = o.body() - o_end.size() - o_lead;
  std::uint64_t n_middle = n.body() - n_end.size() - n_lead;
  unsigned what = 0;
  if (o_lead != n_lead || compare(old, o.at, fresh, n.at, o_lead, error) != Likeness::same) {
    what |= kIndentation;
  }
  Likeness middle = o_middle != n_middle
                        ? Likeness::differ
                        : compare(old, o.at + o_lead, fresh, n.at + n_lead, o_middle, error);
  if (middle == Likeness::differ) what |= kInnerBlanks;
  if (middle == Likeness::bit7) what |= kBit7;
  if (o_end.blanks != n_end.blanks) what |= kTrailing;
  if (o_end.crs != n_end.crs || (o.feed && !n.feed)) what |= kLineEnd;
  if (!o.feed && n.feed) what |= kMissingNewline;
  return what != 0 ? what : kChanged;
}

// The offset in the line of the first byte where a line and its tidied
// form differ (the length of the shorter when it starts the other).
std::uint64_t first_difference(const Text& old, const Line& o, const Text& fresh, const Line& n,
                               std::string& error) {
  char x[4096];
  char y[4096];
  std::uint64_t common = std::min(o.size, n.size);
  for (std::uint64_t at = 0; at < common;) {
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(common - at, sizeof x));
    if (!read_exact(old, o.at + at, x, k, error) || !read_exact(fresh, n.at + at, y, k, error)) {
      return at;
    }
    std::size_t same = static_cast<std::size_t>(std::mismatch(x, x + k, y).first - x);
    if (same < k) return at + same;
    at += k;
  }
  return common;
}

}  // namespace

bool write_diff(const Text& old, const Text& fresh, const std::string& name, int out,
                std::string& error, std::uint64_t* lines) {
  Differ differ(old, fresh, name, out, error);
  bool ok = differ.run();
  if (lines != nullptr) *lines = differ.changed();
  return ok;
}

bool write_findings(const Text& old, const Text& fresh, const FindingFormat& format, int out,
                    std::string& error, std::uint64_t* lines) {
  Writer writer(out, error);
  Pairs pairs(old, fresh, error);
  bool dropping = false;
  std::uint64_t found = 0;
  std::string record;
  bool ok = pairs.walk([&](std::uint64_t number, const Line& o, const Line* n, bool equal) {
    if (equal) return;
    ++found;  // each line that changes, each dropped at the end too
    if (dropping) return;
    Finding finding{number, 1, 0};
    if (n != nullptr) {
      finding.changes = what_changed(old, o, fresh, *n, error);
      finding.column = first_difference(old, o, fresh, *n, error) + 1;
    } else {
      // Lines dropped at the end: blank lines, or the blanks that end the
      // file after its last line feed.
      dropping = true;
      finding.changes = o.feed ? kBlankLinesAtEnd : kTrailing;
    }
    record.clear();
    format.append(finding, record);
    writer.put(record);
  });
  if (lines != nullptr) *lines = found;
  return writer.flush() && ok;
}

Outcome changed_with_text(const Options& options, const std::string& name, const Text& old,
                          const Text& fresh) {
  Outcome o;
  std::string error;
  o.text.fd = open_spool(error);
  bool ok =
      o.text.fd >= 0 && (options.diff ? write_diff(old, fresh, name, o.text.fd, error, &o.lines)
                                      : write_findings(old, fresh, FindingFormat(options, name),
                                                       o.text.fd, error, &o.lines));
  off_t size = ok ? lseek(o.text.fd, 0, SEEK_CUR) : 0;
  if (ok && size < 0) error = describe(errno);
  if (!error.empty()) {
    o.state = Outcome::State::failed;
    o.message = error;
    o.text = TextSpool();
    return o;
  }
  o.state = Outcome::State::changed;
  o.text.size = static_cast<std::uint64_t>(size);
  return o;
}

std::uint64_t changed_lines(const Text& old, const Text& fresh, std::string& error) {
  std::uint64_t n = 0;
  bool ok = Pairs(old, fresh, error).walk([&](std::uint64_t, const Line&, const Line*, bool equal) {
    if (!equal) ++n;
  });
  return ok ? n : 0;
}

bool copy_spool(const TextSpool& spool, int out, std::string& error) {
  Writer writer(out, error);
  writer.copy({spool.fd, 0, spool.size}, 0, spool.size);
  return writer.flush();
}

}  // namespace blanktidy
