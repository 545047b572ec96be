#include "blanktidy/languages/python.h"

#include <algorithm>
#include <string_view>

namespace blanktidy {

namespace {

// A byte of a name or a number (any byte of a character beyond ASCII).
bool word_byte(unsigned char c) {
  unsigned char small = c | 0x20;
  return (small >= 'a' && small <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

char lower(unsigned char c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
}

// The encodings Python reads source in whose text may hold ASCII bytes
// that are not those characters (the second byte of a Shift JIS character
// may be a backslash, UTF-16 and EBCDIC are not ASCII at all, ...), as parts
// of the names and aliases Python knows them by, in lower case with `-` for
// `_`.
constexpr std::string_view kNotAscii[] = {
    "jis",   "kanji",    "932",    "936",   "950",   "big5",     "gbk",    "18030",
    "2022",  "hz",       "johab",  "1361",  "utf-7", "utf7",     "u7",     "utf-16",
    "utf16", "u16",      "utf-32", "utf32", "u32",   "unicode",  "ebcdic", "037",
    "039",   "273",      "424",    "500",   "875",   "1026",     "1140",   "escape",
    "idna",  "punycode", "mbcs",   "oem",   "rot",   "undefined"};

// Whether a comment (after its #) names an encoding on a coding line
// (`coding:` or `coding=` and the name, as Python finds it) that is not a
// superset of ASCII.
bool names_other_encoding(std::string_view comment) {
  for (std::size_t at = comment.find("coding"); at != std::string_view::npos;
       at = comment.find("coding", at + 1)) {
    std::size_t i = at + 6;
    if (i >= comment.size() || (comment[i] != ':' && comment[i] != '=')) continue;
    ++i;
    while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t')) ++i;
    char name[64];
    std::size_t n = 0;
    for (; i < comment.size() && n < sizeof name; ++i) {
      unsigned char c = static_cast<unsigned char>(comment[i]);
      if (!(word_byte(c) || c == '-' || c == '.') || c >= 0x80) break;
      name[n++] = c == '_' ? '-' : lower(c);
    }
    std::string_view got(name, n);
    return std::any_of(std::begin(kNotAscii), std::end(kNotAscii),
                       [got](std::string_view part) { return got.find(part) != got.npos; });
  }
  return false;
}

}  // namespace

void PythonReader::text(const unsigned char* p, std::size_t n) {
  static constexpr unsigned char kBom[] = {0xef, 0xbb, 0xbf};
  for (std::size_t i = 0; i < n && !lost_; ++i) {
    if (offset_ < 3) {
      // A UTF-8 BOM is no part of the first word.
      bool bom = p[i] == kBom[offset_];
      offset_ = bom ? offset_ + 1 : 3;
      if (bom) continue;
    }
    lone_cr(false);
    run_keep_ = false;
    step(p[i]);
  }
}

void PythonReader::blanks(std::uint64_t n) {
  offset_ = 3;
  lone_cr(true);
  // A second blank changes nothing that the first did not.
  step(' ');
  if (n > 1) step(' ');
}

void PythonReader::tab() {
  offset_ = 3;
  lone_cr(true);
  step('\t');
}

void PythonReader::cr() {
  offset_ = 3;
  // A CR ends a line unless an LF follows (then the two do). CRs in a row
  // before an LF are the Tidier's line end, which it may convert.
  lone_cr(false);
  cr_ = true;
}

LineReader::Verdict PythonReader::line_end() {
  offset_ = 3;
  cr_ = false;
  step('\n');
  Verdict v;
  v.end = lost_ || run_keep_ ? End::keep : End::trim;
  run_keep_ = false;
  ++line_;
  return v;
}

LineReader::End PythonReader::finish() {
  // A CR last in the file ends its last line (and gets the LF that the
  // Tidier may add): the tokenize module reads it as a line end too.
  lone_cr(false);
  if (!lost_ && (depth_ != 0 || opening_ == 1)) lost_at(line_);  // a string left open
  return lost_ || run_keep_ || inside() || opening_ == 1 ? End::keep : End::trim;
}

void PythonReader::lone_cr(bool blank_after) {
  if (!cr_) return;
  cr_ = false;
  step('\n');
  // Python's tokenize module reads a lone CR and the blanks after it as a
  // token of their own (where the compiler reads a line end): a run that
  // holds them stays.
  if (blank_after) run_keep_ = true;
}

void PythonReader::lose() {
  lost_ = true;
  lost_at(line_);
}

bool PythonReader::push(const Frame& frame) {
  if (depth_ == kDepth) {
    lose();
    return false;
  }
  frames_[depth_++] = frame;
  escape_ = escape_n_ = named_ = open_brace_ = close_brace_ = false;
  quotes_ = 0;
  word_n_ = 0;
  return true;
}

void PythonReader::open_string(bool triple) {
  // f, t, fr, rf, tr, rt in any case; any other word before the quote is a
  // name (ur'', fb'') or a prefix that makes no difference here (b, r, u).
  bool f = word_n_ == 1 && (word_[0] == 'f' || word_[0] == 't');
  bool raw = word_n_ == 2 && (((word_[0] == 'f' || word_[0] == 't') && word_[1] == 'r') ||
                              (word_[0] == 'r' && (word_[1] == 'f' || word_[1] == 't')));
  Frame s;
  s.quote = opening_quote_;
  s.triple = triple;
  s.fstring = f || raw;
  s.raw = raw;
  push(s);
}

void PythonReader::end_comment() {
  comment_ = false;
  if (line_ <= 2 && names_other_encoding({coding_.data(), coding_n_})) lose();
  coding_n_ = 0;
}

bool PythonReader::in_literal() const {
  if (lost_ || cr_ || inside() || opening_ == 1) return true;
  return indentation_ && form_feed_;
}

void PythonReader::step(unsigned char c) {
  if (lost_) return;
  if (c == '\n') {
    indentation_ = true;
    form_feed_ = false;
  } else if (c == '\f') {
    form_feed_ = form_feed_ || indentation_;
  } else if (c != ' ' && c != '\t') {
    indentation_ = false;
  }
  if (c == '\n' && inside()) run_keep_ = true;
  if (depth_ == 0 || top().kind == Kind::field) {
    code(c);
  } else {
    string_text(c);
  }
}

void PythonReader::code(unsigned char c) {
  if (opening_ != 0) {
    if (c == opening_quote_) {
      if (++opening_ == 3) {
        opening_ = 0;
        open_string(true);
      }
      return;
    }
    bool empty = opening_ == 2;
    opening_ = 0;
    if (!empty) {
      open_string(false);
      step(c);
      return;
    }
    word_n_ = 0;  // '' or "": the byte is code
  }
  if (comment_) {
    if (c == '\n') {
      end_comment();
    } else if (line_ <= 2 && coding_n_ < kCoding) {
      coding_[coding_n_++] = static_cast<char>(c);
    }
    return;
  }
  if (backslash_) {
    backslash_ = false;
    if (c == ' ' || c == '\t') {
      backslash_blank_ = true;
    } else if (c != '\n') {
      lose();
    }
    return;
  }
  if (backslash_blank_) {
    // Blanks after it: an error where a trim would join the next line.
    if (c != ' ' && c != '\t') lose();
    return;
  }
  if (word_byte(c)) {
    if (word_n_ == 0 && c >= '0' && c <= '9') {
      word_n_ = 3;  // a number
    } else if (word_n_ < 2) {
      word_[word_n_++] = lower(c);
    } else {
      word_n_ = 3;
    }
    return;
  }
  switch (c) {
    case '\'':
    case '"':
      opening_ = 1;
      opening_quote_ = static_cast<char>(c);
      return;  // the word before stays for open_string()
    case '#':
      comment_ = true;
      coding_n_ = 0;
      break;
    case '\\':
      backslash_ = true;
      break;
    default:
      break;
  }
  word_n_ = 0;
  if (depth_ == 0) return;
  Frame& f = top();  // a field
  switch (c) {
    case '(':
    case '[':
    case '{':
      ++f.brackets;
      break;
    case ')':
    case ']':
      if (f.brackets > 0) --f.brackets;
      break;
    case '}':
      if (f.brackets > 0) {
        --f.brackets;
      } else {
        --depth_;  // back in the f-string's text
        quotes_ = 0;
      }
      break;
    case ':':
      if (f.brackets == 0) {
        f.kind = Kind::format;
        quotes_ = 0;
      }
      break;
    default:
      break;
  }
}

void PythonReader::string_text(unsigned char c) {
  const bool in_format = top().kind == Kind::format;
  const Frame s = in_format ? frames_[depth_ - 2] : top();
  if (open_brace_) {
    open_brace_ = false;
    if (c == '{') return;  // {{
    Frame field;
    field.kind = Kind::field;
    if (push(field)) step(c);
    return;
  }
  if (close_brace_) {
    close_brace_ = false;
    if (c != '}') lose();  // a lone } in an f-string
    return;
  }
  if (named_) {
    if (c == '}') {
      named_ = false;
    } else if (c == '\n' || c == static_cast<unsigned char>(s.quote)) {
      lose();
    }
    return;
  }
  if (escape_n_) {
    escape_n_ = false;
    if (c == '{') {
      named_ = true;
      return;
    }
  }
  if (escape_) {
    escape_ = false;
    // The escaped byte (a quote, a line end), but for braces in an
    // f-string, which are read as they are.
    if (!(s.fstring && (c == '{' || c == '}'))) {
      escape_n_ = s.fstring && !s.raw && c == 'N';
      quotes_ = 0;
      return;
    }
  }
  if (c == static_cast<unsigned char>(s.quote)) {
    if (s.triple && ++quotes_ < 3) return;
    if (in_format) {
      lose();  // the f-string ends in a format specifier
    } else {
      --depth_;
      quotes_ = 0;
      word_n_ = 0;
    }
    return;
  }
  quotes_ = 0;
  switch (c) {
    case '\n':
      if (!s.triple && !in_format) lose();  // a single-quoted string left open
      return;
    case '\\':
      escape_ = true;
      return;
    case '{':
      if (!s.fstring) return;
      if (in_format) {
        Frame field;
        field.kind = Kind::field;
        push(field);
      } else {
        open_brace_ = true;
      }
      return;
    case '}':
      if (!s.fstring) return;
      if (in_format) {
        --depth_;  // the field ends
      } else {
        close_brace_ = true;
      }
      return;
    default:
      return;
  }
}

}  // namespace blanktidy
