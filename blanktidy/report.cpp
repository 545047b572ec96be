/*
 * Turns the results of a run into text: change bits into words, findings into lines, counts into
 * one sentence, and progress into a line redrawn in place. A FindingFormat prepares the file's
 * name when it is made, and append then adds one finished line per finding to the caller's string.
 * Progress writes by itself, straight to standard error, and its clear() has to come before other
 * output there.
 */
#include "blanktidy/report.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "blanktidy/io.h"

namespace blanktidy {
namespace {

struct ChangeName {
  Change change;
  const char* words;  // in the text and the messages
  const char* kind;   // in JSON
};

// The order here is the order in the output: the bits 9 (1 + 8) give "indentation, trailing
// whitespace". A bit without an entry would be left out silently. Both strings go into JSON
// unescaped, so they must hold no quote, backslash or control byte.
constexpr ChangeName kChanges[] = {
    {kIndentation, "indentation", "indentation"},
    {kInnerBlanks, "inner blanks", "inner-blanks"},
    {kBit7, "bit 7", "bit-7"},
    {kTrailing, "trailing whitespace", "trailing-whitespace"},
    {kLineEnd, "line end", "line-end"},
    {kMissingNewline, "missing final newline", "missing-final-newline"},
    {kBlankLinesAtEnd, "blank lines at the end", "blank-lines-at-end"},
    {kChanged, "changed", "changed"},
};

constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Appends the JSON escape of an ASCII byte (in a string).
void json_ascii(unsigned char c, std::string& out) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (c < 0x20) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    out += static_cast<char>(c);
  }
}

// The length of the UTF-8 character at the start of s (RFC 3629: no
// overlong form, no surrogate, nothing past U+10FFFF), or 0 when it is none.
std::size_t utf8_length(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto in = [&](std::size_t i, unsigned lo, unsigned hi) {
    return i < s.size() && byte(i) >= lo && byte(i) <= hi;
  };
  // The first byte is read unchecked, so s must not be empty. Later bytes go through in, which is
  // false past the end, so a character cut short gives 0.
  unsigned c = byte(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // Two lead bytes narrow the range of the second byte: below E0 A0 the form is overlong, and
    // from ED A0 on lie the surrogates.
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return in(1, lo, hi) && in(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // In the same way F0 80 to F0 8F is overlong, and F4 90 would begin at U+110000.
    unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return in(1, lo, hi) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// Replaces each of the bytes in what with its escape.
std::string percent_escaped(std::string_view text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (what.find(c) == std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      // Where char is signed, a byte from 0x80 on would shift to a negative index without the
      // cast. LF (0x0A) gives %0A.
      out += kUpperHex[static_cast<unsigned char>(c) >> 4];
      out += kUpperHex[c & 15];
    }
  }
  return out;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string describe_changes(unsigned changes) {
  std::string what;
  for (const ChangeName& c : kChanges) {
    if ((changes & c.change) == 0) continue;
    if (!what.empty()) what += ", ";
    what += c.words;
  }
  return what;
}

std::string json_string(std::string_view bytes, bool* valid) {
  std::string out = "\"";
  bool all = true;
  while (!bytes.empty()) {
    std::size_t n = utf8_length(bytes);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      all = false;
      // One byte is skipped, not a guessed length, so a good character right after a bad byte
      // survives. A cut-off E2 82 thus gives two U+FFFD.
      n = 1;
    } else if (n == 1) {
      json_ascii(static_cast<unsigned char>(bytes[0]), out);
    } else {
      out.append(bytes.data(), n);
    }
    bytes.remove_prefix(n);
  }
  if (valid != nullptr) *valid = all;
  return out + "\"";
}

std::string json_bytes(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      json_ascii(b, out);
    } else {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out + "\"";
}

// The runner reads % first: escaped first, it never stands for itself.
std::string github_data(std::string_view text) {
  return percent_escaped(text, "%\r\n");
}

std::string github_property(std::string_view text) {
  return percent_escaped(text, "%\r\n:,");
}

// Does the work that is the same for all findings of a file. Colour is dropped outside the text
// format, where escape sequences would spoil the syntax. For GitHub and JSON name_ is left open,
// amid the properties or inside the object, and append closes it.
FindingFormat::FindingFormat(const Options& options, const std::string& name)
    : format_(options.format),
      colored_(options.colored && options.format == Format::text),
      after_name_(options.null_names ? '\0' : ':') {
  switch (format_) {
    case Format::text:
      name_ = name;
      break;
    case Format::github:
      name_ = "::error file=" + github_property(name);
      break;
    case Format::json: {
      bool valid = true;
      name_ = "{\"file\":" + json_string(name, &valid);
      // json_string has lost bytes here, so the exact name follows as file_bytes; names in valid
      // UTF-8 go without it.
      if (!valid) name_ += ",\"file_bytes\":" + json_bytes(name);
      break;
    }
  }
}

void FindingFormat::append(const Finding& f, std::string& out) const {
  std::string what = describe_changes(f.changes);
  switch (format_) {
    case Format::text:
      if (colored_) out += "\x1b[1m";
      out += name_;
      out += after_name_;
      out += std::to_string(f.line) + ":" + std::to_string(f.column) + ":";
      if (colored_) out += "\x1b[m";
      out += " " + what + "\n";
      return;
    case Format::github:
      out += name_ + ",line=" + std::to_string(f.line) + ",col=" + std::to_string(f.column) +
             ",title=blanktidy::" + github_data(what) + "\n";
      return;
    case Format::json: {
      out += name_ + ",\"line\":" + std::to_string(f.line) +
             ",\"column\":" + std::to_string(f.column) + ",\"kind\":[";
      bool first = true;
      for (const ChangeName& c : kChanges) {
        if ((f.changes & c.change) == 0) continue;
        if (!first) out += ',';
        first = false;
        out += '"';
        out += c.kind;
        out += '"';
      }
      out += "],\"message\":\"" + what + "\"}\n";
      return;
    }
  }
}

std::string tally_text(const Options& options, const Tally& t) {
  std::string text = plural(t.files, "file", "files") + " looked at, " + std::to_string(t.changed) +
                     (options.check || options.diff ? " would change" : " changed");
  if (t.changed > 0) text += " (" + plural(t.lines, "line", "lines") + ")";
  // failed stays out of this sum and gets a clause of its own. Since add skips counts of zero, a
  // positive sum means that why is not empty.
  std::uint64_t alone = t.binary + t.links + t.marked + t.sparse + t.other;
  if (alone > 0) {
    std::string why;
    auto add = [&](std::uint64_t n, const char* what) {
      if (n == 0) return;
      if (!why.empty()) why += ", ";
      why += std::to_string(n) + " " + what;
    };
    add(t.binary, "binary");
    add(t.links, t.links == 1 ? "link" : "links");
    add(t.marked, "by .gitattributes");
    add(t.sparse, "sparse");
    add(t.other, "not regular");
    text += ", " + std::to_string(alone) + " left alone (" + why + ")";
  }
  if (t.failed > 0) text += ", " + std::to_string(t.failed) + " could not be handled";
  return text;
}

// next_ is computed from start_, which works because the class declares start_ first. The first
// second passes without a line, so short runs show none, and update cannot divide by zero.
Progress::Progress(bool on)
    : on_(on), start_(std::chrono::steady_clock::now()), next_(start_ + std::chrono::seconds(1)) {}

void Progress::update(std::uint64_t n) {
  if (!on_) return;
  auto now = std::chrono::steady_clock::now();
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(200);
  double seconds = std::chrono::duration<double>(now - start_).count();
  // CR and the erase sequence clear the old text first, as a shorter line would leave its tail on
  // the screen.
  std::string line = "\r\x1b[Kblanktidy: " + plural(n, "file", "files") + ", " +
                     std::to_string(static_cast<std::uint64_t>(static_cast<double>(n) / seconds)) +
                     " files/s";
  shown_ = write_all(2, line.data(), line.size());
}

void Progress::clear() {
  if (!shown_) return;
  shown_ = false;
  // The rate is drawn again no sooner than the next interval.
  write_all(2, "\r\x1b[K", 4);
}

void end_by_sigpipe() {
  // An ignored signal would be dropped and a blocked one would stay pending, so both are undone
  // before raise. Should raise return, _Exit gives the status a shell shows for a process killed
  // by that signal, and runs no exit handlers.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);
}

}  // namespace blanktidy
