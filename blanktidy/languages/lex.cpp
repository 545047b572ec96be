#include "blanktidy/languages/lex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "blanktidy/languages/lex_scan.h"

#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
#define BLANKTIDY_SSE2 1
#include <emmintrin.h>
#endif

namespace blanktidy {
namespace {

enum : std::uint8_t {
  kIdentifier = 1,  // continues an identifier or a pp-number (a backslash: a UCN)
  kAscii = 2,       // ASCII letter, digit, _ or $: what may follow a digit separator
  kDigit = 4,
  kDelimiter = 8,  // may stand in a raw string's delimiter
  kNameByte = 16,  // continues an identifier, a backslash aside
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c != 256; ++c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (letter || digit || c == '$') t[c] |= kIdentifier | kAscii;
    if (c >= 0x80 || c == '\\') t[c] |= kIdentifier;
    if ((t[c] & kIdentifier) && c != '\\') t[c] |= kNameByte;
    if (digit) t[c] |= kDigit;
    if (letter || digit) t[c] |= kDelimiter;
  }
  for (unsigned char c : std::string_view("{}[]#<>%:;.?*+-/^&|~!=,\"'")) t[c] |= kDelimiter;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClass = make_classes();

bool is(unsigned char c, std::uint8_t what) {
  return (kClass[c] & what) != 0;
}

// The bytes that end any token in code and leave no directive behind: not
// part of an identifier or a pp-number (nor '.', '+', '-' that may be), not
// a blank, TAB or '(' (which a directive may outlast), not a byte that
// skip() stops at, nor a line feed.
constexpr std::array<bool, 256> make_ends() {
  std::array<bool, 256> t{};
  for (int c = 0; c != 256; ++c) t[c] = !(kClass[c] & kIdentifier);
  for (unsigned char c : std::string_view(".+-( \t\n")) t[c] = false;
  for (unsigned char c : scan::kCodeStops) t[c] = false;
  return t;
}
constexpr std::array<bool, 256> kEnds = make_ends();

// Whether the first token from p on (after blanks and TABs) may be `import`
// or `export`.
bool module_word(const unsigned char* p, const unsigned char* end) {
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  auto n = static_cast<std::size_t>(end - p);
  if (n == 0 || (*p != 'i' && *p != 'e')) return false;
  for (std::string_view word : {std::string_view("import"), std::string_view("export")}) {
    if (n >= word.size() && std::memcmp(p, word.data(), word.size()) == 0 &&
        (n == word.size() || !is(p[word.size()], kIdentifier))) {
      return true;
    }
  }
  return false;
}

// Whether a stop `c` after a token that ends at `token_end` (the line's
// bytes from `from` on) leaves the token as it is: whatever the token, it
// ends there and leaves no directive that the stop continues. A header name
// follows only a directive, an import (first on a line: stepped) and
// "__has_include (" (or _next), a comment between them too; a stringizing
// '#' ends any token.
bool passes_token(const unsigned char* token_end, const unsigned char* from, unsigned char c) {
  switch (c) {
    case '#':
      return true;
    case '<':
      return token_end[-1] != '(';
    case '/': {
      if (token_end[-1] == '(') return false;
      const unsigned char* word = token_end;
      while (word != from && is(word[-1], kNameByte)) --word;
      std::string_view w(reinterpret_cast<const char*>(word),
                         static_cast<std::size_t>(token_end - word));
      return w != "__has_include" && w != "__has_include_next";
    }
    default:
      return false;
  }
}

// The first of a, b or c from p on, or end.
const unsigned char* find_any(const unsigned char* p, const unsigned char* end, unsigned char a,
                              unsigned char b, unsigned char c) {
#if defined(BLANKTIDY_SSE2)
  for (; end - p >= 16; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(a))),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c))));
    if (auto bits = static_cast<unsigned>(_mm_movemask_epi8(m))) return p + __builtin_ctz(bits);
  }
#endif
  while (p != end && *p != a && *p != b && *p != c) ++p;
  return p;
}

// What a trigraph ??c stands for, or 0.
unsigned char trigraph(unsigned char c) {
  switch (c) {
    case '=':
      return '#';
    case '/':
      return '\\';
    case '\'':
      return '^';
    case '(':
      return '[';
    case ')':
      return ']';
    case '!':
      return '|';
    case '<':
      return '{';
    case '>':
      return '}';
    case '-':
      return '~';
    default:
      return 0;
  }
}

// The first byte from p on that continues no identifier (a backslash
// aside), or end.
const unsigned char* name_end(const unsigned char* p, const unsigned char* end) {
#if defined(BLANKTIDY_SSE2)
  for (; end - p >= 16; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Letters by case folding: 'a' to 'z' after setting bit 5.
    __m128i folded = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(folded, _mm_set1_epi8(25)), folded);
    __m128i digit_at = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digit_at, _mm_set1_epi8(9)), digit_at);
    __m128i other =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
    __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), other);
    // Bytes from 0x80 on have their top bit set: movemask sees them too.
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(name) | _mm_movemask_epi8(v));
    if (bits != 0xFFFF) return p + __builtin_ctz(~bits);
  }
#endif
  while (p != end && is(*p, kNameByte)) ++p;
  return p;
}

}  // namespace

const unsigned char* Lexer::blanks_end(const unsigned char* p, const unsigned char* end) {
#if defined(BLANKTIDY_SSE2)
  for (; end - p >= 16; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    if (blanks != 0xFFFF) return p + __builtin_ctz(~blanks);
  }
#endif
  while (p != end && *p == ' ') ++p;
  return p;
}

const unsigned char* Lexer::span_end(const unsigned char* p, const unsigned char* end) {
#if defined(BLANKTIDY_SSE2)
  // 16 bytes at a time: a byte that is not plain ends the span, unless it
  // is a blank with a plain byte after it (which needs p[16]).
  const __m128i blank = _mm_set1_epi8(' ');
  auto not_plain = [&](__m128i v) {
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    return _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  };
  for (; end - p > 16; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    __m128i is_blank = _mm_cmpeq_epi8(v, blank);
    // Not plain, and not a blank before a plain byte.
    __m128i stop = _mm_andnot_si128(_mm_andnot_si128(not_plain(next), is_blank), not_plain(v));
    if (auto m = static_cast<unsigned>(_mm_movemask_epi8(stop))) return p + __builtin_ctz(m);
  }
#endif
  for (;;) {
    while (p != end && plain(*p)) ++p;
    if (end - p < 2 || *p != ' ' || !plain(p[1])) return p;
    p += 2;
  }
}

Reading::Reading(Lexer* owner, OnLiteral on_literal, void* context, Dialect dialect)
    : owner_(owner),
      on_literal_(on_literal),
      context_(context),
      reads_(dialect == Dialect::c ? 0 : kRaw | kSeparators | kImports),
      cpp_(dialect != Dialect::c),
      report_(true) {
  // C: each mode's raw strings and digit separators (gnu89 and the ISO
  // modes before C23: neither; gnu99 to gnu17: raw strings; c2x: digit
  // separators; gnu2x: both). C++ from C++14 on: both, and imports in C++20.
  // Each with trigraphs and without.
  for (unsigned forms = 0; forms != 16; ++forms) {
    bool c = (forms & kImports) == 0;
    bool cpp = (forms & (kRaw | kSeparators)) == (kRaw | kSeparators);
    if (dialect == Dialect::c ? c : dialect == Dialect::cpp ? cpp : c || cpp) {
      members_ |= static_cast<std::uint16_t>(1u << forms);
    }
  }
}

bool Reading::meets(const Reading& o) const {
  return s_.state == State::code && o.s_.state == State::code && s_.directive == o.s_.directive &&
         s_.directive_line == o.s_.directive_line && !splice_ && !o.splice_ &&
         after_cr_ == o.after_cr_ && questions_ == 0 && o.questions_ == 0 && !lf_ended_splice_ &&
         !o.lf_ended_splice_ && cr_ended_splice_ == o.cr_ended_splice_;
}

Reading* Reading::part(std::uint8_t form) {
  std::uint16_t others = 0;
  for (unsigned forms = 0; forms != 16; ++forms) {
    if ((forms & form) != (reads_ & form)) others |= static_cast<std::uint16_t>(1u << forms);
  }
  others &= members_;
  return others != 0 ? owner_->fork(*this, others) : nullptr;
}

void Reading::begin_literal(State state, const Position& at, const char* prefix, std::size_t n) {
  s_.state = state;
  s_.literal = Literal{at.offset, 0, at.line, at.column, 0xcbf29ce484222325u, 0};
  for (std::size_t i = 0; i != n; ++i) add(static_cast<unsigned char>(prefix[i]));
}

// An identifier ended: a directive's name, a module import first on its
// line (C++20 `import <a b>;`, also after `export`) or __has_include picks
// where a header name may follow. Where `import` names a variable, this
// may take an expression for a header name: that only leaves its bytes
// alone.
void Reading::end_name() {
  std::string_view name(s_.name, s_.name_length <= kNameMax ? s_.name_length : 0);
  bool first = s_.directive == Directive::line_start || s_.directive == Directive::exported;
  if (s_.directive == Directive::hash &&
      (name == "include" || name == "include_next" || name == "import")) {
    s_.directive = Directive::want_header;
  } else if (first && name == "import" && reads(kImports)) {
    s_.directive = Directive::want_header;
  } else if (s_.directive == Directive::line_start && name == "export") {
    s_.directive = Directive::exported;
  } else if (name == "__has_include" || name == "__has_include_next") {
    s_.directive = Directive::has_include;
  } else {
    s_.directive = Directive::none;
  }
  s_.state = State::code;
}

// A ?, or the byte after one: the state before the last two, and
// trigraphs. Returns the byte to take (what a trigraph stands for).
unsigned char Reading::question(unsigned char c) {
  if (c == '?') {
    before_question_[question_slot_] = s_;
    question_slot_ ^= 1;
    if (questions_ < 2) ++questions_;
    return c;
  }
  bool two = questions_ == 2;
  questions_ = 0;
  if (!two || trigraph(c) == 0) return c;
  // The readings it stands for that read the trigraph otherwise (those
  // with trigraphs, or those without them that met this one since) take
  // it in a copy.
  if (Reading* t = part(kTrigraphs)) {
    t->questions_ = 2;
    t->byte(c);
  }
  if (reads(kTrigraphs)) {
    // The two ? were the first two bytes of the trigraph.
    s_ = before_question_[question_slot_];
    return trigraph(c);
  }
  return c;
}

void Reading::logical(unsigned char c) {
  for (;;) {
    switch (s_.state) {
      case State::code: {
        bool suffix = s_.ended_literal;  // an identifier here is a ud-suffix to GCC
        s_.ended_literal = false;
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') return;
        if (is(c, kDigit)) {
          s_.state = State::number;
          s_.number_last = c;
          s_.directive = Directive::none;
          return;
        }
        if (c == '\\') {  // a universal character name, or a stray backslash
          s_.state = State::identifier_backslash;
          s_.suffix = suffix;  // for the identifier it begins, or one at the u after it
          s_.name_begin = here();
          s_.name_length = 0;
          return;
        }
        if (is(c, kIdentifier)) {
          s_.state = State::identifier;
          s_.suffix = suffix;
          s_.name_begin = here();
          s_.name[0] = static_cast<char>(c);
          s_.name_length = 1;
          return;
        }
        switch (c) {
          case '"':
            begin_literal(State::string, here(), "\"", 1);
            return;
          case '\'':
            begin_literal(State::character, here(), "'", 1);
            return;
          case '/':
            s_.state = State::slash;
            return;
          case '%':
            s_.state = State::percent;
            return;
          case '#':
            if (s_.directive == Directive::line_start) s_.directive_line = true;
            s_.directive =
                s_.directive == Directive::line_start ? Directive::hash : Directive::none;
            return;
          case '(':
            s_.directive =
                s_.directive == Directive::has_include ? Directive::want_header : Directive::none;
            return;
          case '<':
            if (s_.directive == Directive::want_header) {
              begin_literal(State::header, here(), "<", 1);
            } else {
              s_.directive = Directive::none;
            }
            return;
          default:
            s_.directive = Directive::none;
            return;
        }
      }

      case State::identifier: {
        if (c == '\\') {
          s_.state = State::identifier_backslash;
          return;
        }
        if (is(c, kIdentifier)) {
          if (s_.name_length < kNameMax) {
            s_.name[s_.name_length] = static_cast<char>(c);
          }
          if (s_.name_length <= kNameMax) ++s_.name_length;
          return;
        }
        std::string_view name(s_.name, s_.name_length <= kNameMax ? s_.name_length : 0);
        if (c == '"' || c == '\'') {
          bool encoding = name == "u8" || name == "u" || name == "U" || name == "L";
          if (encoding) {
            std::string_view quote = c == '"' ? "\"" : "'";
            begin_literal(c == '"' ? State::string : State::character, s_.name_begin, s_.name,
                          name.size());
            add(static_cast<unsigned char>(quote[0]));
            return;
          }
          if (c == '"' &&
              (name == "R" || name == "u8R" || name == "uR" || name == "UR" || name == "LR")) {
            // Right after a literal, to GCC's C++ a ud-suffix and a string
            // literal, to Clang a raw string: the two part for good.
            if (s_.suffix && cpp_ && reads(kRaw)) owner_->lose();
            fork(kRaw, c);
            if (reads(kRaw)) {
              begin_literal(State::raw_delimiter, s_.name_begin, s_.name, name.size());
              add(c);
              s_.delimiter_length = 0;
              return;
            }
          }
        }
        if ((s_.directive == Directive::line_start || s_.directive == Directive::exported) &&
            name == "import") {
          fork(kImports, c);
        }
        end_name();
        continue;
      }

      case State::identifier_backslash:
      case State::number_backslash:
        if (c == 'u' || c == 'U') {
          s_.ucn_number = s_.state == State::number_backslash;
          s_.ucn_left = c == 'u' ? 4 : 8;
          s_.state = State::ucn;
          // Where an identifier begins if too few hex digits follow.
          s_.name_begin = here();
          s_.name[0] = static_cast<char>(c);
          s_.name_length = 1;
          return;
        }
        s_.state = State::code;  // the backslash was a token of its own
        s_.directive = Directive::none;
        continue;

      case State::ucn:
        if (is(c, kDigit) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) {
          s_.name[s_.name_length++] = static_cast<char>(c);  // at most 9 bytes
          if (--s_.ucn_left == 0) {
            // One that names a basic character (or no character) is a
            // token of its own to Clang, of an identifier to GCC: the two
            // part for good.
            std::uint32_t v = 0;
            for (std::uint8_t i = 1; i != s_.name_length; ++i) {
              auto d = static_cast<unsigned char>(s_.name[i]);
              v = v * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
            }
            if ((v < 0xA0 && v != 0x24 && v != 0x40 && v != 0x60) || (v >= 0xD800 && v <= 0xDFFF) ||
                v > 0x10FFFF) {
              owner_->lose();
            }
            if (s_.ucn_number) {
              s_.number_last = c;
              s_.state = State::number;
            } else {
              s_.name_length = kNameMax + 1;  // no name looked for
              s_.state = State::identifier;
            }
          }
          return;
        }
        // Too few: the backslash was a token of its own, and an identifier
        // (a literal's prefix: \u8R"(...)") begins at the u.
        s_.state = State::identifier;
        s_.directive = Directive::none;
        continue;

      case State::number:
        if (c == '\\') {
          s_.state = State::number_backslash;
          return;
        }
        if (is(c, kIdentifier) || c == '.' ||
            ((c == '+' || c == '-') && (s_.number_last == 'e' || s_.number_last == 'E' ||
                                        s_.number_last == 'p' || s_.number_last == 'P'))) {
          s_.number_last = c;
          return;
        }
        if (c == '\'') {
          fork(kSeparators, c);
          if (!reads(kSeparators)) {
            s_.state = State::code;
            continue;
          }
          s_.state = State::number_quote;
          s_.quote = here();
          return;
        }
        s_.state = State::code;
        continue;

      case State::number_quote:
        if (is(c, kAscii)) {
          s_.state = State::number;
          s_.number_last = c;
          return;
        }
        begin_literal(State::character, s_.quote, "'", 1);
        continue;

      case State::slash:
        if (c == '*') {
          s_.state = State::block_comment;
          return;
        }
        if (c == '/') {
          s_.state = State::line_comment;
          return;
        }
        s_.state = State::code;
        s_.directive = Directive::none;
        continue;

      case State::percent:
        s_.state = State::code;
        if (c == ':') {  // the digraph of #
          if (s_.directive == Directive::line_start) s_.directive_line = true;
          s_.directive = s_.directive == Directive::line_start ? Directive::hash : Directive::none;
          return;
        }
        s_.directive = Directive::none;
        continue;

      case State::line_comment:
        return;
      case State::block_comment:
        if (c == '*') s_.state = State::block_star;
        return;
      case State::block_star:
        if (c == '/') {
          s_.state = State::code;
        } else if (c != '*') {
          s_.state = State::block_comment;
        }
        return;

      case State::string:
      case State::character:
        add(c);
        if (c == '\\') {
          s_.state = s_.state == State::string ? State::string_escape : State::character_escape;
        } else if (c == (s_.state == State::string ? '"' : '\'')) {
          end_literal();
          s_.ended_literal = true;
        }
        return;
      case State::string_escape:
        add(c);
        s_.state = State::string;
        return;
      case State::character_escape:
        add(c);
        s_.state = State::character;
        return;
      case State::header:
        add(c);
        if (c == '>') end_literal();
        return;

      default:  // the raw states never come here
        return;
    }
  }
}

// LF, CR or CR LF outside a raw string: the end of a line, unless it ends a
// line splice.
void Reading::line_end(unsigned char c) {
  if (c == '\n' && after_cr_) {
    after_cr_ = false;
    return;
  }
  questions_ = 0;
  if (c == '\r' && lf_ended_splice_) {
    // A backslash, LF and CR: to Clang one line splice, to GCC a splice and
    // a line end. From here on the two count lines apart, and a line end
    // tidied could change what either reads: the rest stays as it is.
    owner_->lose();
  }
  lf_ended_splice_ = false;
  after_cr_ = c == '\r';
  if (splice_) {
    splice_ = false;
    splice_line_ = true;
    cr_ended_splice_ = c == '\r';
    lf_ended_splice_ = c == '\n';
    s_ = saved_;
    return;
  }
  switch (s_.state) {
    case State::block_comment:
    case State::block_star:
      // A comment is one blank: its line ends neither end a directive nor
      // start a line on which # begins one.
      s_.state = State::block_comment;
      return;
    default:  // an unfinished literal is none, but a token that keeps its blanks
      cut_literal_ = s_.state >= State::string && s_.state <= State::character_escape;
      cut_after_splice_ = cut_literal_ && splice_line_;
      s_.state = State::code;
      break;
  }
  s_.directive = Directive::line_start;
  s_.directive_line = false;
  s_.ended_literal = false;  // a line end parts a literal from what follows (R" begins no suffix)
  splice_line_ = false;
}

const unsigned char* Reading::span(const unsigned char* p, const unsigned char* end, bool yield) {
  // Skips what a state ignores or only hashes, then steps one byte. A
  // plain byte after a backslash means that there is no line splice. A skip
  // that stops early costs only time: the byte it stops at is stepped. The
  // skips stop at ? (which may begin a trigraph), and none is taken after a
  // backslash (which blanks, form feeds and vertical tabs may follow) or
  // after two ?.
  auto skip = [&](const unsigned char* to) {
    std::size_t k = static_cast<std::size_t>(to - p);
    if (k != 0) {
      after_cr_ = lf_ended_splice_ = false;
      questions_ = 0;
      // As byte() takes them: blanks, form feeds and vertical tabs after the
      // line end of a splice leave a line end that cuts a literal as it came.
      if (splice_line_) splice_line_ = std::all_of(p, to, splice_blank);
    }
    next_.offset += k;
    next_.column += k;
    p = to;
  };
  while (p != end) {
    if (!splice_ && questions_ < 2) {
      switch (s_.state) {
        case State::line_comment:
          skip(find_any(p, end, '\\', '?', '\\'));
          break;
        case State::block_comment:
          skip(find_any(p, end, '*', '\\', '?'));
          break;
        case State::identifier: {
          const unsigned char* q = name_end(p, end);
          auto k = static_cast<std::size_t>(q - p);
          if (s_.name_length <= kNameMax) {
            std::size_t room = kNameMax - s_.name_length;
            std::memcpy(s_.name + s_.name_length, p, k < room ? k : room);
            // Longer than any name looked for: kNameMax + 1.
            s_.name_length =
                static_cast<std::uint8_t>(k <= room ? s_.name_length + k : kNameMax + 1);
          }
          skip(q);
          break;
        }
        case State::string:
        case State::character: {
          unsigned char quote = s_.state == State::string ? '"' : '\'';
          const unsigned char* q = p;
          std::uint64_t hash = s_.literal.hash;
          for (; q != end && *q != quote && *q != '\\' && *q != '?'; ++q) {
            hash = (hash ^ *q) * kFnvPrime;
          }
          s_.literal.hash = hash;
          s_.literal.length += static_cast<std::size_t>(q - p);
          skip(q);
          break;
        }
        default:
          break;
      }
      if (p == end) return p;
    }
    ++next_.offset;
    ++next_.column;
    unsigned char c = *p++;
    if (s_.state >= State::raw_delimiter) {
      raw_step(c);
    } else {
      byte(c);
    }
    if (forked_) {
      forked_ = false;
      return p;
    }
    if (yield && skippable()) return p;
  }
  return p;
}

Place Reading::blanks(std::size_t n) {
  Place place = step(' ');
  std::size_t rest = n - 1;
  next_.offset += rest;
  next_.column += rest;
  switch (s_.state) {  // where the first blank left it
    case State::string:
    case State::character:
    case State::header:
    case State::raw_body:
      for (; rest != 0; --rest) add(' ');
      break;
    default:  // nothing else changes for a blank
      break;
  }
  return place;
}

void Reading::raw_step(unsigned char c) {
  // A raw string across a line end of a directive: to GCC the line end
  // ends both, to Clang neither. The two part for good.
  if ((c == '\n' || c == '\r') && s_.directive_line) owner_->lose();
  after_cr_ = false;
  lf_ended_splice_ = false;
  splice_ = false;
  questions_ = 0;
  switch (s_.state) {
    case State::raw_delimiter:
      if (c == '(') {
        add(c);
        s_.state = State::raw_body;
        s_.match = -1;
      } else if (s_.delimiter_length < sizeof s_.delimiter && is(c, kDelimiter)) {
        add(c);
        s_.delimiter[s_.delimiter_length++] = static_cast<char>(c);
      } else {
        // An invalid delimiter: to Clang a token up to the next ", to GCC
        // the prefix and a string literal. They read alike up to a ", and
        // part for good at a line end or a backslash before it.
        s_.state = c == '"' ? State::code : State::raw_unknown;
        if (c == '\\' || c == '\n' || c == '\r') owner_->lose();
      }
      return;
    case State::raw_body:
      add(c);
      if (c == ')') {
        s_.match = 0;
      } else if (s_.match >= 0) {
        if (s_.match == s_.delimiter_length) {
          if (c == '"') {
            end_literal();
            s_.ended_literal = true;
            return;
          }
          s_.match = -1;
        } else if (c == static_cast<unsigned char>(s_.delimiter[s_.match])) {
          ++s_.match;
        } else {
          s_.match = -1;
        }
      }
      return;
    default:  // raw_unknown
      if (c == '"') {
        s_.state = State::code;
        s_.directive = Directive::none;
      } else if (c == '\\' || c == '\n' || c == '\r') {
        owner_->lose();
      }
      return;
  }
}

Lexer::Lexer(OnLiteral on_literal, void* context, Dialect dialect, bool skip_ahead)
    : main_(this, on_literal, context, dialect), skip_ahead_(skip_ahead) {}

Reading* Lexer::fork(Reading& from, std::uint16_t members) {
  if (lost_) return nullptr;
  from.forked_ = true;
  if (active_ == others_.size()) {
    lose();
    return nullptr;
  }
  Reading& t = others_[active_++];
  t = from;
  // They read alike so far: the copy reads as any of them.
  t.members_ = members;
  t.reads_ = static_cast<std::uint8_t>(__builtin_ctz(members));
  from.members_ &= static_cast<std::uint16_t>(~members);
  t.report_ = false;
  t.forked_ = false;
  return &t;
}

Place Lexer::settle(std::uint8_t stepped, Place place) {
  for (std::uint8_t i = stepped; i < active_; ++i) place = std::max(place, others_[i].place());
  // A reading that meets the main one, or another one before it, is dropped:
  // that one reads alike from here on, and hands it a copy again where they
  // part (a copy made from a reading other than the main one could otherwise
  // outlive the reading it came from).
  for (std::uint8_t i = 0; i < active_;) {
    others_[i].forked_ = false;
    Reading* met = others_[i].meets(main_) ? &main_ : nullptr;
    for (std::uint8_t j = 0; met == nullptr && j != i; ++j) {
      if (others_[i].meets(others_[j])) met = &others_[j];
    }
    if (met != nullptr) {
      met->members_ |= others_[i].members_;
      met->cut_literal_ = met->cut_literal_ || others_[i].cut_literal_;
      met->cut_after_splice_ = met->cut_after_splice_ || others_[i].cut_after_splice_;
      others_[i] = others_[--active_];
    } else {
      ++i;
    }
  }
  return lost_ ? Place::raw : place;
}

std::size_t Lexer::span(const unsigned char* p, std::size_t n) {
  const unsigned char* const begin = p;
  const unsigned char* const end = p + n;
  while (p != end) {
    if (active_ == 0) {
      p = main_.span(p, end, skip_ahead_);
    } else {
      step(*p++);
    }
    if (skip_ahead_ && skippable()) return static_cast<std::size_t>(p - begin);
  }
  return n;
}

Place Lexer::blanks(std::size_t n) {
  std::uint8_t stepped = active_;
  Place place = main_.blanks(n);
  main_.forked_ = false;
  if (active_ == 0) return lost_ ? Place::raw : place;
  for (std::uint8_t i = 0; i != stepped; ++i) place = std::max(place, others_[i].blanks(n));
  return settle(stepped, place);
}

void Lexer::feed(const unsigned char* p, std::size_t n) {
  const unsigned char* const end = p + n;
  while (p != end) {
    p = skip(p, end);
    if (p == end) return;
    // One span, blanks or byte, then the skip again.
    const unsigned char* q = span_end(p, end);
    if (q != p) {
      q = p + span(p, static_cast<std::size_t>(q - p));
    } else if (*q == ' ') {
      q = blanks_end(q + 1, end);
      blanks(static_cast<std::size_t>(q - p));
    } else {
      step(*q++);
    }
    p = q;
  }
}

void Lexer::pass(const unsigned char* p, const unsigned char* to, const scan::Stop& stop) {
  Reading& r = main_;
  auto k = static_cast<std::uint64_t>(to - p);
  if (k != 0) r.s_.ended_literal = false;
  r.next_.offset += k;
  r.next_.line += stop.line_feeds;
  r.next_.column =
      stop.last_lf != nullptr ? static_cast<std::uint64_t>(to - stop.last_lf) : r.next_.column + k;
}

const unsigned char* Lexer::skip(const unsigned char* p, const unsigned char* end) {
  if (!skip_ahead_) return p;
  Reading& r = main_;
  r.cr_ended_splice_ = false;
  scan::Scanner scanner(end);
  // One reading, and nothing pending that holds for the next byte (that
  // byte is stepped).
  while (p != end && active_ == 0 && !lost_ && !r.splice_ && !r.after_cr_ && r.questions_ == 0 &&
         !r.lf_ended_splice_) {
    switch (r.s_.state) {
      case Reading::State::code: {
        if (r.s_.directive != Reading::Directive::none &&
            r.s_.directive != Reading::Directive::line_start)
          return p;
        scan::Stop stop = scanner.next(p, scan::Within::code);
        // Back to the last byte that ends every token, within the line: the
        // bytes after it are stepped.
        const unsigned char* from = stop.last_lf != nullptr ? stop.last_lf + 1 : p;
        // Blanks and TABs just before the stop change nothing when no token
        // is before them either.
        const unsigned char* b = stop.at;
        while (b != from && (b[-1] == ' ' || b[-1] == '\t')) --b;
        bool blanks_only = b == from || kEnds[b[-1]];
        bool passes = b != from && stop.at != end && passes_token(b, from, *stop.at);
        if (!passes) {
          while (b != from && !kEnds[b[-1]]) --b;
        }
        // A module import (or an export) first on its line is where C and
        // C++ part: such a line is stepped from its start, as the plain
        // lexer takes it.
        if ((b != from || passes) &&
            (stop.last_lf != nullptr || r.s_.directive == Reading::Directive::line_start) &&
            module_word(from, stop.at)) {
          b = from;
          blanks_only = passes = false;
        }
        if (stop.last_lf != nullptr) r.s_.directive_line = false;
        if (b != from || passes) {
          r.s_.directive = Reading::Directive::none;
        } else if (stop.last_lf != nullptr) {
          r.s_.directive = Reading::Directive::line_start;
        }
        if (blanks_only || passes) {
          pass(p, stop.at, stop);
        } else {
          pass(p, b, stop);
          step_all(b, static_cast<std::size_t>(stop.at - b));
        }
        p = stop.at;
        if (p == end || !skippable()) return p;
        const unsigned char* q = take_stop(p, end);
        if (q == p || (!skippable() && r.s_.state != Reading::State::block_comment &&
                       r.s_.state != Reading::State::line_comment)) {
          return q;
        }
        p = q;
        break;
      }
      case Reading::State::block_comment: {
        scan::Stop stop = scanner.next(p, scan::Within::block_comment);
        const unsigned char* at = stop.at;
        pass(p, at, stop);
        if (at != end && *at == '*') {  // the end: "*/"
          r.next_.offset += 2;
          r.next_.column += 2;
          r.s_.state = Reading::State::code;
          p = at + 2;
          break;
        }
        if (at != p && at[-1] == '*') r.s_.state = Reading::State::block_star;
        return at;
      }
      case Reading::State::line_comment: {
        scan::Stop stop = scanner.next(p, scan::Within::line_comment);
        const unsigned char* at = stop.at;
        pass(p, at, stop);
        if (at == end || *at != '\n') return at;
        ++r.next_.offset;
        ++r.next_.line;
        r.next_.column = 1;
        r.s_.state = Reading::State::code;
        r.s_.directive = Reading::Directive::line_start;
        r.s_.directive_line = false;
        p = at + 1;
        break;
      }
      default:
        return p;
    }
  }
  return p;
}

// Takes the byte that stopped the scan in code (between tokens, in no
// directive) where what it starts is short and settled: a comment's slash
// and star (or two slashes), a '#' and a directive's name, a '<' that starts
// no header name; '%' and '?' are stepped. Returns the byte after what it
// took, or p for a byte it leaves to the plain lexer.
const unsigned char* Lexer::take_stop(const unsigned char* p, const unsigned char* end) {
  Reading& r = main_;
  const unsigned char* q = p + 1;
  switch (*p) {
    case '/':
      if (q == end || (*q != '*' && *q != '/')) return p;
      r.s_.state = *q == '*' ? Reading::State::block_comment : Reading::State::line_comment;
      ++q;
      break;
    case '#':
      if (r.s_.directive == Reading::Directive::line_start) {
        // The name, when it ends in a byte that would only end it (and is
        // no pp-number, which '.', "e+" and more continue).
        while (q != end && (*q == ' ' || *q == '\t')) ++q;
        const unsigned char* name = name_end(q, end);
        auto n = static_cast<std::size_t>(name - q);
        if (n == 0 || n > Reading::kNameMax || name == end || (*q >= '0' && *q <= '9') ||
            *name == '\\' || *name == '"' || *name == '\'' || *name == '?') {
          return p;
        }
        std::memcpy(r.s_.name, q, n);
        r.s_.name_length = static_cast<std::uint8_t>(n);
        r.s_.directive = Reading::Directive::hash;
        r.s_.directive_line = true;
        r.end_name();
        q = name;
      }
      break;
    case '<':
      r.s_.directive = Reading::Directive::none;
      break;
    case '%':
    case '?':
      step_all(p, 1);
      return q;
    default:
      return p;  // the rest start literals and line splices, or end lines
  }
  r.s_.ended_literal = false;  // no ud-suffix after what it took
  auto k = static_cast<std::uint64_t>(q - p);
  r.next_.offset += k;
  r.next_.column += k;
  return q;
}

// The bytes as they come, all stepped.
void Lexer::step_all(const unsigned char* p, std::size_t n) {
  const unsigned char* const end = p + n;
  while (p != end) {
    const unsigned char* q = span_end(p, end);
    for (const unsigned char* r = p; r != q;) r += span(r, static_cast<std::size_t>(q - r));
    if (q == end) return;
    if (*q == ' ') {
      p = blanks_end(q + 1, end);
      blanks(static_cast<std::size_t>(p - q));
      continue;
    }
    step(*q);
    p = q + 1;
  }
}

}  // namespace blanktidy
