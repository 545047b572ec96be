/*
 * Finds the formatting properties that .editorconfig files give a path. A lookup makes the path
 * absolute, takes the chain of parsed files for its directory from a per-directory cache, and runs
 * the path against each file's sections from the outermost file inwards, so that later matches
 * override earlier ones. Section names are compiled at parsing into node trees, which a
 * backtracking matcher walks for each path. Values stay lower-case text until the whole chain has
 * been applied, and then become typed properties. Parsed files are constant and shared between the
 * chains of a directory and those below it.
 */
#include "blanktidy/editorconfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "blanktidy/dir_cache.h"
#include "blanktidy/open_path.h"

namespace blanktidy {
namespace {

constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;
// The library's limits: longer section names, keys and values are skipped.
constexpr std::size_t kMaxSectionName = 4096;
constexpr std::size_t kMaxKey = 1024;
constexpr std::size_t kMaxValue = 4096;
// Steps of one glob match before it is taken as failed (a backtracking
// match of a crafted glob could otherwise take exponential time).
constexpr long kMaxSteps = 200000;
constexpr std::size_t kMaxNesting = 250;

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_lower(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

// ---- Globs ---------------------------------------------------------------
//
// A glob becomes a small regular expression (the one the library gives to
// its regex engine) held as a tree, matched by backtracking in the same
// order as a backtracking regex engine, so that the captures of the first
// match, on which the {num1..num2} checks run, are the same.

struct Node;
using Seq = std::vector<Node>;

// One step of a glob. A byte compares c, a set uses members and negated, and a group tries its
// alternatives in order. A group or number may record what it matched in the slot given by
// capture, where -1 means none.
struct Node {
  enum Kind : unsigned char { byte, one, star, any, set, group, number };
  explicit Node(Kind k, char ch = 0) : kind(k), c(ch) {}
  Kind kind;
  char c;
  bool negated = false;
  int capture = -1;
  std::bitset<256> members;
  std::vector<Seq> alternatives;
};

struct Glob {
  Seq seq;
  std::vector<std::pair<int, int>> ranges;  // of the first captures, in order
  int captures = 0;
  bool valid = true;  // false where the regex would not compile: never matches
  std::string tail;   // the bytes every match ends with
};

int to_int(std::string_view digits) {
  // As the library: strtol, then to int.
  return static_cast<int>(std::strtol(std::string(digits).c_str(), nullptr, 10));
}

// Whether s is {num1..num2} with optionally signed numbers.
bool is_number_range(std::string_view s) {
  std::size_t i = 1;
  auto number = [&] {
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > start;
  };
  if (s.size() < 6 || s.front() != '{' || s.back() != '}' || !number()) return false;
  if (s.compare(i, 2, "..") != 0) return false;
  i += 2;
  return number() && i + 1 == s.size();
}

// Turns a pattern into a Glob in one pass, with set_char() taking the bytes of an open [...]. An
// object serves for one build(), which moves the result out.
class GlobBuilder {
 public:
  // s is a copy because open_brace() may insert a backslash ahead of i, so the loop must read
  // s.size() afresh each time.
  Glob build(std::string s) {
    const bool paired = braces_paired(s);
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (in_set_) {
        set_char(s, i);
        continue;
      }
      switch (c) {
        case '\\':
          if (i + 1 < s.size()) ++i;
          add_byte(s[i]);
          break;
        case '?':
          add(Node{Node::one});
          break;
        case '*':
          if (i + 1 < s.size() && s[i + 1] == '*') {
            add(Node{Node::any});
            ++i;
          } else {
            add(Node{Node::star});
          }
          break;
        case '[':
          open_set(s, i);
          break;
        case '{':
          if (!paired) {
            add_byte(c);
          } else {
            open_brace(s, i);
          }
          break;
        case '}':
          if (!paired) {
            add_byte(c);
          } else if (groups_.empty()) {
            // Braces that pair by count can still leave no group open here: in "[{]}" the set
            // takes the '{'.
            glob_.valid = false;
          } else {
            groups_.pop_back();
          }
          break;
        case ',':
          if (groups_.empty()) {
            add_byte(c);
          } else {
            // Later nodes go to this new alternative. One left empty, as in "{a,}", matches
            // without consuming a byte.
            groups_.back()->alternatives.emplace_back();
          }
          break;
        case '/':
          if (s.compare(i, 4, "/**/") == 0) {
            // "/" or "/.../": a capturing group in the library's regex.
            Node g{Node::group};
            g.capture = glob_.captures++;
            g.alternatives.resize(2);
            g.alternatives[0].push_back(Node(Node::byte, '/'));
            g.alternatives[1].push_back(Node(Node::byte, '/'));
            g.alternatives[1].push_back(Node{Node::any});
            g.alternatives[1].push_back(Node(Node::byte, '/'));
            add(std::move(g));
            i += 3;
          } else {
            add_byte(c);
          }
          break;
        default:
          add_byte(c);
      }
    }
    if (in_set_ || !groups_.empty()) glob_.valid = false;
    // Stops at the last node that is not a byte: "*.cpp" gives ".cpp", while "*.{h,cpp}" ends with
    // a group and gives an empty tail, which rules out no name.
    for (auto n = glob_.seq.rbegin(); n != glob_.seq.rend() && n->kind == Node::byte; ++n) {
      glob_.tail.insert(glob_.tail.begin(), n->c);
    }
    return std::move(glob_);
  }

 private:
  Seq& current() { return groups_.empty() ? glob_.seq : groups_.back()->alternatives.back(); }
  void add(Node n) { current().push_back(std::move(n)); }
  void add_byte(char c) { add(Node(Node::byte, c)); }

  // "}{" fails as soon as the right count leads, though its totals agree. Escaped braces are
  // passed over, but those inside [...] count.
  static bool braces_paired(std::string_view s) {
    int left = 0, right = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        ++i;
        continue;
      }
      if (s[i] == '}') ++right;
      if (s[i] == '{') ++left;
      if (right > left) return false;
    }
    return left == right;
  }

  void open_set(const std::string& s, std::size_t& i) {
    // A [...] with a '/' before its first ']' is literal up to that ']'.
    for (std::size_t j = i; j < s.size() && s[j] != ']'; ++j) {
      if (s[j] == '\\' && j + 1 < s.size()) {
        ++j;
      } else if (s[j] == '/') {
        const std::size_t close = std::min(s.find(']', i), s.size());
        for (std::size_t k = i; k < close; ++k) add_byte(s[k]);
        if (close < s.size()) add_byte(']');
        i = close < s.size() ? close : s.size() - 1;
        return;
      }
    }
    in_set_ = true;
    set_negated_ = i + 1 < s.size() && s[i + 1] == '!';
    if (set_negated_) ++i;
    items_.clear();
  }

  // One byte of a [...]: a member, a '-' between two members, or its end.
  void set_char(const std::string& s, std::size_t& i) {
    const char c = s[i];
    // A ']' that comes first is a member, so "[]a]" holds ']' and 'a'.
    if (c == ']' && !items_.empty()) {
      close_set();
    } else if (c == '-') {
      items_.push_back({c, true});
    } else {
      // An escaped '-' is stored as a plain member and cannot make a range.
      if (c == '\\' && i + 1 < s.size()) ++i;
      items_.push_back({s[i], false});
    }
  }

  void close_set() {
    in_set_ = false;
    Node n{Node::set};
    n.negated = set_negated_;
    for (std::size_t k = 0; k < items_.size(); ++k) {
      const auto [c, dash] = items_[k];
      // Three items make a range when the middle one alone is an unescaped '-': "[a-c-]" gives a
      // to c and then a literal '-'.
      if (!dash && k + 2 < items_.size() && items_[k + 1].second && !items_[k + 2].second) {
        const auto lo = static_cast<unsigned char>(c);
        const auto hi = static_cast<unsigned char>(items_[k + 2].first);
        if (lo > hi) glob_.valid = false;
        for (unsigned b = lo; b <= hi; ++b) n.members.set(b);
        k += 2;
      } else {
        n.members.set(static_cast<unsigned char>(c));
      }
    }
    add(std::move(n));
  }

  void open_brace(std::string& s, std::size_t& i) {
    // {single} (no ',' before the first '}') is literal, or a number range.
    std::size_t close = i + 1;
    bool single = true;
    for (; close < s.size() && s[close] != '}'; ++close) {
      if (s[close] == '\\' && close + 1 < s.size()) {
        ++close;
      } else if (s[close] == ',') {
        single = false;
        break;
      }
    }
    if (close >= s.size()) single = false;
    if (!single) {
      // As the regex engine's limit on nested parentheses, which also
      // bounds the depth of a match's recursion.
      if (groups_.size() >= kMaxNesting) glob_.valid = false;
      Node g{Node::group};
      g.alternatives.emplace_back();
      add(std::move(g));
      // The pointer stays good while the group is open: new nodes go inside the group, so the
      // sequence that holds it does not grow and move it.
      groups_.push_back(&current().back());
      return;
    }
    const std::string_view range = std::string_view(s).substr(i, close - i + 1);
    if (!is_number_range(range)) {
      // Just the brace becomes literal. i stays on it, so what is inside is still read as a glob:
      // "{*}" is '{', a star and '}'.
      add_byte('{');
      s.insert(close, 1, '\\');  // its '}' is literal too
      return;
    }
    const std::size_t dots = range.find("..");
    Node n{Node::number};
    n.capture = glob_.captures++;
    add(std::move(n));
    // For "{10..20}" dots is 3: the first number is 2 bytes from offset 1, the second 8 - 3 - 3 =
    // 2 bytes from offset 5.
    glob_.ranges.emplace_back(to_int(range.substr(1, dots - 1)),
                              to_int(range.substr(dots + 2, range.size() - dots - 3)));
    i = close;
  }

  Glob glob_;
  std::vector<Node*> groups_;  // the open {...}, innermost last
  bool in_set_ = false;
  bool set_negated_ = false;
  std::vector<std::pair<char, bool>> items_;  // of the open [...]; true: a range's '-'
};

Glob compile_section(std::string_view section) {
  std::string pattern;
  if (section.find('/') == std::string_view::npos) {
    pattern = "**/";
  } else if (section.front() != '/') {
    pattern = "/";
  }
  pattern += section;
  return GlobBuilder().build(std::move(pattern));
}

// Matches one string once: the captures and the step count belong to a single attempt, so
// glob_matches() makes a new object each time.
class Matcher {
 public:
  Matcher(const Glob& glob, std::string_view s)
      : s_(s), caps_(static_cast<std::size_t>(glob.captures), {kUnset, kUnset}) {}

  bool matches(const Glob& glob) {
    // A quick no for most names ('$' also matches before a final newline).
    if (!glob.valid || (!s_.ends_with(glob.tail) && !s_.ends_with('\n'))) return false;
    if (!run(glob.seq, 0, 0, nullptr)) return false;
    // The numbers are checked on the first match found, and a failure does not resume the search:
    // in "{1..9}*" the range takes all of "12", and 12 is out of range.
    for (std::size_t i = 0; i < glob.ranges.size(); ++i) {
      const auto [begin, end] = caps_[i];
      if (begin == kUnset || end == kUnset) return false;
      // A number that starts with 0 is refused, "0" itself included.
      if (begin < s_.size() && s_[begin] == '0') return false;
      const int n = to_int(s_.substr(begin, end - begin));
      if (n < glob.ranges[i].first || n > glob.ranges[i].second) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kUnset = std::string_view::npos;
  // What follows the end of a sequence: the rest of the enclosing one,
  // after closing capture `close`.
  struct Frame {
    const Seq* seq;
    std::size_t index;
    int close;
    // Frames are locals of run() calls that are still active, so these pointers hold for as long
    // as a match can follow them.
    const Frame* next;
  };

  // True means that the rest of the whole glob matches up to the end of s_, not just seq: at the
  // end of a sequence run() goes on with the frame in next before it returns. A choice can thus be
  // taken back when something after its group fails.
  bool run(const Seq& seq, std::size_t index, std::size_t pos, const Frame* next) {
    // Counts calls, not bytes, over all branches together; past the limit each further call fails
    // at once.
    if (++steps_ > kMaxSteps) return false;
    for (; index < seq.size(); ++index) {
      const Node& n = seq[index];
      switch (n.kind) {
        case Node::byte:
          if (pos >= s_.size() || s_[pos] != n.c) return false;
          ++pos;
          break;
        case Node::one:
          if (pos >= s_.size() || s_[pos] == '/') return false;
          ++pos;
          break;
        case Node::set:
          if (pos >= s_.size() ||
              n.members.test(static_cast<unsigned char>(s_[pos])) == n.negated) {
            return false;
          }
          ++pos;
          break;
        case Node::star:
        case Node::any: {
          // [^/]* and .* (which stops at a newline), longest first.
          const char stop = n.kind == Node::star ? '/' : '\n';
          std::size_t end = pos;
          while (end < s_.size() && s_[end] != stop) ++end;
          // Where a byte follows, only the places of that byte can do.
          const bool byte_next = index + 1 < seq.size() && seq[index + 1].kind == Node::byte;
          // The decrement in the test makes e run from end down to pos, both included, without
          // wrapping below 0. "*.c" on "a.b.c" skips 5 and 4, where no '.' stands, and succeeds at
          // 3.
          for (std::size_t e = end + 1; e-- > pos;) {
            if (byte_next && (e == s_.size() || s_[e] != seq[index + 1].c)) continue;
            if (run(seq, index + 1, e, next)) return true;
            if (steps_ > kMaxSteps) return false;
          }
          return false;
        }
        case Node::group: {
          // The frame tells each alternative where to go on: "{a,ab}c" on "abc" fails after "a",
          // then succeeds with "ab".
          const Frame after{&seq, index + 1, n.capture, next};
          const auto saved = n.capture >= 0 ? caps_[n.capture] : std::pair{kUnset, kUnset};
          for (const Seq& alternative : n.alternatives) {
            if (n.capture >= 0) caps_[n.capture].first = pos;
            if (run(alternative, 0, pos, &after)) return true;
          }
          // A failed group puts its capture back, since the caller may go on to another choice.
          if (n.capture >= 0) caps_[n.capture] = saved;
          return false;
        }
        case Node::number: {
          std::size_t digits = pos;
          if (digits < s_.size() && (s_[digits] == '+' || s_[digits] == '-')) ++digits;
          std::size_t end = digits;
          while (end < s_.size() && is_digit(s_[end])) ++end;
          const auto saved = caps_[n.capture];
          // At least one digit is needed, and the longest run is tried first. The capture starts
          // at pos and so keeps the sign.
          for (std::size_t e = end; e > digits; --e) {
            caps_[n.capture] = {pos, e};
            if (run(seq, index + 1, e, next)) return true;
          }
          caps_[n.capture] = saved;
          return false;
        }
      }
    }
    if (next == nullptr) {
      // '$' also matches before a final newline.
      return pos == s_.size() || (pos + 1 == s_.size() && s_[pos] == '\n');
    }
    if (next->close < 0) return run(*next->seq, next->index, pos, next->next);
    const std::size_t saved = caps_[next->close].second;
    caps_[next->close].second = pos;
    if (run(*next->seq, next->index, pos, next->next)) return true;
    caps_[next->close].second = saved;
    return false;
  }

  std::string_view s_;
  std::vector<std::pair<std::size_t, std::size_t>> caps_;
  long steps_ = 0;
};

bool glob_matches(const Glob& glob, std::string_view s) {
  return Matcher(glob, s).matches(glob);
}

// ---- Files -----------------------------------------------------------------

enum Key {
  // The order must be that of names in key_of(), which casts an index to a Key. key_count sizes
  // both that table and the array in resolve().
  trim_key,
  final_newline_key,
  end_of_line_key,
  indent_style_key,
  indent_size_key,
  tab_width_key,
  key_count
};

std::optional<Key> key_of(std::string_view lowered_name) {
  static constexpr std::array<std::string_view, key_count> names = {"trim_trailing_whitespace",
                                                                    "insert_final_newline",
                                                                    "end_of_line",
                                                                    "indent_style",
                                                                    "indent_size",
                                                                    "tab_width"};
  for (int k = 0; k < key_count; ++k) {
    if (names[k] == lowered_name) return static_cast<Key>(k);
  }
  return std::nullopt;
}

struct Section {
  Glob glob;
  // Pairs keep the order of the file and may repeat a key; resolve() lets the last one win.
  std::vector<std::pair<Key, std::string>> values;  // lower case
};

struct ParsedFile {
  std::string dir;  // without its trailing '/': "" for /
  std::vector<Section> sections;
  std::size_t first = 0;  // after the last `root = true`
  bool root = false;
};

using Chain = std::vector<std::shared_ptr<const ParsedFile>>;

std::string_view strip(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Where c is in s, or a comment (';' or '#' after a blank) starts, or
// s.size(); with `last`, the last c before a comment, or npos.
std::size_t find_or_comment(std::string_view s, char c, bool last = false) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && is_space(s[i - 1]) && (s[i] == ';' || s[i] == '#')) return last ? found : i;
    if (s[i] == c) {
      if (!last) return i;
      found = i;
    }
  }
  return last ? found : s.size();
}

std::shared_ptr<const ParsedFile> parse(std::string dir, std::string_view text) {
  auto file = std::make_shared<ParsedFile>();
  file->dir = std::move(dir);
  std::string section_name;
  file->sections.push_back({compile_section(""), {}});
  bool first_line = true;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    line = line.substr(0, line.find('\0'));
    if (first_line && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    first_line = false;
    line = strip(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // The last ']' counts, so a name may itself contain sets. close is relative to the byte
      // after '[', which makes it the length of the name: for "[*.c]" it is 3.
      const std::size_t close = find_or_comment(line.substr(1), ']', true);
      if (close == std::string_view::npos || close > kMaxSectionName) continue;
      section_name = line.substr(1, close);
      file->sections.push_back({compile_section(section_name), {}});
      continue;
    }
    // "a:b=c" splits at the '='; a ':' is tried when no '=' comes before a comment. The byte is
    // tested again because the result may be where a comment starts.
    std::size_t equals = find_or_comment(line, '=');
    if (equals == line.size() || line[equals] != '=') {
      equals = find_or_comment(line, ':');
      if (equals == line.size() || line[equals] != ':') continue;
    }
    const std::string_view name = strip(line.substr(0, equals));
    std::string_view value = strip(line.substr(equals + 1));
    // The line was cut at its first zero byte, so '\0' is not found here and just a comment can
    // end the value.
    value = strip(value.substr(0, find_or_comment(value, '\0')));
    if (name.size() > kMaxKey || value.size() > kMaxValue) continue;
    if (section_name.empty() && iequals(name, "root") && iequals(value, "true")) {
      file->root = true;
      // Drops what came before: first is the index of the section pushed next, and resolve()
      // starts there.
      file->first = file->sections.size();
      file->sections.push_back({compile_section(""), {}});
      continue;
    }
    if (const auto key = key_of(lowered(name))) {
      file->sections.back().values.emplace_back(*key, lowered(value));
    }
  }
  return file;
}

// The bytes of dir's .editorconfig, if it is a regular file of at most
// kMaxFileSize bytes that can be read.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

}  // namespace

int detail::open_config_by_components(std::string_view dir) {
  return open_no_links_by_components(std::string(dir) + "/.editorconfig", kFileFlags);
}

namespace {

std::optional<std::string> read_config(std::string_view dir) {
  return read_small_file(std::string(dir) + "/.editorconfig", kMaxFileSize);
}

std::optional<bool> boolean(const std::string* value) {
  if (value == nullptr) return std::nullopt;
  // parse() has lowered the value, so one spelling is enough. Anything else, "unset" included,
  // leaves the property without a value.
  if (*value == "true") return true;
  if (*value == "false") return false;
  return std::nullopt;
}

std::optional<std::uint64_t> width(const std::string* value) {
  if (value == nullptr || value->empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : *value) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying that n * 10 + digit fits in 64 bits; a larger number gives no width
    // instead of a wrapped one.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  if (n == 0) return std::nullopt;
  return n;
}

EditorConfigProperties resolve(const Chain& chain, std::string_view path) {
  std::array<const std::string*, key_count> value{};
  for (const auto& file : chain) {
    // With dir "/a", the path "/a/b.c" gives "/b.c". Each dir in the chain must be a prefix of
    // path, and the '/' that is left is what the globs start with.
    const std::string_view below = path.substr(file->dir.size());
    for (std::size_t i = file->first; i < file->sections.size(); ++i) {
      const Section& section = file->sections[i];
      if (section.values.empty() || !glob_matches(section.glob, below)) continue;
      // Overriding works on the text before it is interpreted, so an inner "unset" or misspelt
      // value hides the outer one instead of letting it through.
      for (const auto& [key, v] : section.values) value[key] = &v;
    }
  }
  EditorConfigProperties p;
  p.trim_trailing_whitespace = boolean(value[trim_key]);
  p.insert_final_newline = boolean(value[final_newline_key]);
  if (const std::string* eol = value[end_of_line_key]) {
    if (*eol == "lf") p.end_of_line = LineEnd::lf;
    if (*eol == "crlf") p.end_of_line = LineEnd::crlf;
    if (*eol == "cr") p.end_of_line = LineEnd::cr;
  }
  if (const std::string* style = value[indent_style_key]) {
    if (*style == "tab") p.indent_style = IndentStyle::tab;
    if (*style == "space") p.indent_style = IndentStyle::space;
  }
  // tab_width defaults to a numeric indent_size (indent_style = tab alone
  // gives indent_size = tab, which gives no width).
  const std::string* tab_width = value[tab_width_key];
  const std::string* indent_size = value[indent_size_key];
  // With indent_size = 4 alone the width is 4; with tab_width = 8 as well it is 8. A tab_width
  // that is present but not a number gives none, without falling back.
  if (tab_width == nullptr && indent_size != nullptr && *indent_size != "tab") {
    tab_width = indent_size;
  }
  p.tab_width = width(tab_width);
  return p;
}

}  // namespace

// chain() and make() call each other up the tree until a root file or / is reached, so one lookup
// also fills the cache for the directories passed on the way. A chain copies pointers, not parsed
// files.
struct EditorConfig::Cache {
  PerDirectory<Chain> chains;

  // The files that apply below dir ("" for /), outermost first.
  const Chain& chain(std::string_view dir) {
    // This has to be get(), not get_last(): a get_last() further up the stack still holds a view
    // of the thread's last directory, which a nested one would overwrite. get() calls make with no
    // lock held, so the recursion does not deadlock.
    return chains.get(dir, [this](std::string_view d) { return make(d); });
  }
  Chain make(std::string_view dir) {
    Chain result;
    std::shared_ptr<const ParsedFile> file;
    if (auto text = read_config(dir)) file = parse(std::string(dir), *text);
    // For "/a/b" the parent is "/a" and then "", where it stops. A file with root set keeps the
    // parent's chain out.
    if (!dir.empty() && !(file && file->root)) result = chain(dir.substr(0, dir.rfind('/')));
    if (file) result.push_back(std::move(file));
    return result;
  }
};

// The working directory is taken once, so a later chdir does not alter how relative paths are
// looked up.
EditorConfig::EditorConfig() : cwd_(current_directory()), cache_(std::make_unique<Cache>()) {}

EditorConfig::~EditorConfig() = default;

EditorConfigProperties EditorConfig::lookup(std::string_view path) {
  const std::string absolute = absolute_path(cwd_, path);
  if (absolute.empty()) return {};
  const std::string_view dir = std::string_view(absolute).substr(0, absolute.rfind('/'));
  // The reference needs no lock, as the cache keeps each value for its whole life.
  const Chain& chain =
      cache_->chains.get_last(dir, [this](std::string_view d) { return cache_->make(d); });
  return resolve(chain, absolute);
}

// Compiles the section at each call, where lookup() uses parsed files. dir must come without a
// trailing '/', so that the rest of path starts with one.
bool editorconfig_section_matches(std::string_view dir, std::string_view section,
                                  std::string_view path) {
  if (!path.starts_with(dir)) return false;
  return glob_matches(compile_section(section), path.substr(dir.size()));
}

}  // namespace blanktidy
