#include "blanktidy/lex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "blanktidy/lex_scan.h"

#if defined(__SSE2__)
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

// The first of a or b from p on, or end.
const unsigned char* find_either(const unsigned char* p, const unsigned char* end, unsigned char a,
                                 unsigned char b) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(a))),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))));
    if (auto bits = static_cast<unsigned>(_mm_movemask_epi8(m))) return p + __builtin_ctz(bits);
  }
#endif
  while (p != end && *p != a && *p != b) ++p;
  return p;
}

// The first byte from p on that continues no identifier (a backslash
// aside), or end.
const unsigned char* name_end(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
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

const unsigned char* Lexer::span_end(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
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

void Lexer::begin_literal(State state, const Position& at, const char* prefix, std::size_t n) {
  s_.state = state;
  s_.literal = Literal{at.offset, 0, at.line, at.column, 0xcbf29ce484222325u, 0};
  for (std::size_t i = 0; i != n; ++i) add(static_cast<unsigned char>(prefix[i]));
}

// An identifier ended: a directive's name, a module import first on its
// line (C++20 `import <a b>;`, also after `export`) or __has_include picks
// where a header name may follow. In C, or where `import` names a variable,
// this may take an expression for a header name: that only leaves its
// bytes alone.
void Lexer::end_name() {
  std::string_view name(s_.name, s_.name_length <= kNameMax ? s_.name_length : 0);
  bool first = s_.directive == Directive::line_start || s_.directive == Directive::exported;
  if (s_.directive == Directive::hash &&
      (name == "include" || name == "include_next" || name == "import")) {
    s_.directive = Directive::want_header;
  } else if (first && name == "import") {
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

void Lexer::logical(unsigned char c) {
  for (;;) {
    switch (s_.state) {
      case State::code:
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') return;
        if (is(c, kDigit)) {
          s_.state = State::number;
          s_.number_last = c;
          s_.directive = Directive::none;
          return;
        }
        if (is(c, kIdentifier)) {
          s_.state = State::identifier;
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

      case State::identifier: {
        if (is(c, kIdentifier)) {
          if (s_.name_length < kNameMax) {
            s_.name[s_.name_length] = static_cast<char>(c);
          }
          if (s_.name_length <= kNameMax) ++s_.name_length;
          return;
        }
        if (c == '"' || c == '\'') {
          std::string_view name(s_.name, s_.name_length <= kNameMax ? s_.name_length : 0);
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
            begin_literal(State::raw_delimiter, s_.name_begin, s_.name, name.size());
            add(c);
            s_.delimiter_length = 0;
            return;
          }
        }
        end_name();
        continue;
      }

      case State::number:
        if (is(c, kIdentifier) || c == '.' ||
            ((c == '+' || c == '-') && (s_.number_last == 'e' || s_.number_last == 'E' ||
                                        s_.number_last == 'p' || s_.number_last == 'P'))) {
          s_.number_last = c;
          return;
        }
        if (c == '\'') {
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
void Lexer::line_end(unsigned char c) {
  if (c == '\n' && after_cr_) {
    after_cr_ = false;
    return;
  }
  after_cr_ = c == '\r';
  if (splice_) {
    splice_ = false;
    cr_ended_splice_ = c == '\r';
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
    default:  // an unfinished literal is none
      s_.state = State::code;
      break;
  }
  s_.directive = Directive::line_start;
}

std::size_t Lexer::span(const unsigned char* p, std::size_t n) {
  const unsigned char* const begin = p;
  const unsigned char* const end = p + n;
  if (p != end) after_cr_ = false;
  // Skips what a state ignores or only hashes, then steps one byte. A
  // plain byte after a backslash means that there is no line splice. A skip
  // that stops early costs only time: the byte it stops at is stepped.
  auto skip = [&](const unsigned char* to) {
    std::size_t k = static_cast<std::size_t>(to - p);
    if (k != 0) splice_ = false;
    next_.offset += k;
    next_.column += k;
    p = to;
  };
  while (p != end) {
    switch (s_.state) {
      case State::line_comment:
        skip(std::find(p, end, '\\'));
        break;
      case State::block_comment:
        skip(find_either(p, end, '*', '\\'));
        break;
      case State::identifier: {
        const unsigned char* q = name_end(p, end);
        auto k = static_cast<std::size_t>(q - p);
        if (s_.name_length <= kNameMax) {
          std::size_t room = kNameMax - s_.name_length;
          std::memcpy(s_.name + s_.name_length, p, k < room ? k : room);
          // Longer than any name looked for: kNameMax + 1.
          s_.name_length = static_cast<std::uint8_t>(k <= room ? s_.name_length + k : kNameMax + 1);
        }
        skip(q);
        break;
      }
      case State::string:
      case State::character: {
        unsigned char quote = s_.state == State::string ? '"' : '\'';
        const unsigned char* q = p;
        std::uint64_t hash = s_.literal.hash;
        for (; q != end && *q != quote && *q != '\\'; ++q) hash = (hash ^ *q) * kFnvPrime;
        s_.literal.hash = hash;
        s_.literal.length += static_cast<std::size_t>(q - p);
        skip(q);
        break;
      }
      default:
        break;
    }
    if (p == end) return n;
    ++next_.offset;
    ++next_.column;
    unsigned char c = *p++;
    if (s_.state >= State::raw_delimiter) {
      raw_step(c);
      continue;
    }
    splice_ = false;
    if (c == '\\') {
      saved_ = s_;
      splice_ = true;
    }
    logical(c);
    if (skip_ahead_ && skippable()) return static_cast<std::size_t>(p - begin);
  }
  return n;
}

Place Lexer::blanks(std::size_t n) {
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

void Lexer::pass(const unsigned char* p, const unsigned char* to, const scan::Stop& stop) {
  auto k = static_cast<std::uint64_t>(to - p);
  next_.offset += k;
  next_.line += stop.line_feeds;
  next_.column =
      stop.last_lf != nullptr ? static_cast<std::uint64_t>(to - stop.last_lf) : next_.column + k;
}

const unsigned char* Lexer::skip(const unsigned char* p, const unsigned char* end) {
  if (!skip_ahead_) return p;
  cr_ended_splice_ = false;
  scan::Scanner scanner(end);
  // splice_ and after_cr_ hold for one byte: that byte is stepped.
  while (p != end && !splice_ && !after_cr_) {
    switch (s_.state) {
      case State::code: {
        if (s_.directive != Directive::none && s_.directive != Directive::line_start) return p;
        scan::Stop stop = scanner.next(p, scan::Within::code);
        // Back to the last byte that ends every token, within the line: the
        // bytes after it are stepped.
        const unsigned char* from = stop.last_lf != nullptr ? stop.last_lf + 1 : p;
        const unsigned char* b = stop.at;
        while (b != from && !kEnds[b[-1]]) --b;
        if (b != from) {
          s_.directive = Directive::none;
        } else if (stop.last_lf != nullptr) {
          s_.directive = Directive::line_start;
        }
        pass(p, b, stop);
        step_all(b, static_cast<std::size_t>(stop.at - b));
        p = stop.at;
        if (p == end || !skippable()) return p;
        const unsigned char* q = take_stop(p, end);
        if (q == p ||
            (!skippable() && s_.state != State::block_comment && s_.state != State::line_comment)) {
          return q;
        }
        p = q;
        break;
      }
      case State::block_comment: {
        scan::Stop stop = scanner.next(p, scan::Within::block_comment);
        const unsigned char* at = stop.at;
        pass(p, at, stop);
        if (at != end && *at == '*') {  // the end: "*/"
          next_.offset += 2;
          next_.column += 2;
          s_.state = State::code;
          p = at + 2;
          break;
        }
        if (at != p && at[-1] == '*') s_.state = State::block_star;
        return at;
      }
      case State::line_comment: {
        scan::Stop stop = scanner.next(p, scan::Within::line_comment);
        const unsigned char* at = stop.at;
        pass(p, at, stop);
        if (at == end || *at != '\n') return at;
        ++next_.offset;
        ++next_.line;
        next_.column = 1;
        s_.state = State::code;
        s_.directive = Directive::line_start;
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
  const unsigned char* q = p + 1;
  switch (*p) {
    case '/':
      if (q == end || (*q != '*' && *q != '/')) return p;
      s_.state = *q == '*' ? State::block_comment : State::line_comment;
      ++q;
      break;
    case '#':
      if (s_.directive == Directive::line_start) {
        // The name, when it ends in a byte that would only end it.
        while (q != end && (*q == ' ' || *q == '\t')) ++q;
        const unsigned char* name = name_end(q, end);
        auto n = static_cast<std::size_t>(name - q);
        if (n == 0 || n > kNameMax || name == end || *name == '\\' || *name == '"' ||
            *name == '\'' || *name == '?') {
          return p;
        }
        std::memcpy(s_.name, q, n);
        s_.name_length = static_cast<std::uint8_t>(n);
        s_.directive = Directive::hash;
        end_name();
        q = name;
      }
      break;
    case '<':
      s_.directive = Directive::none;
      break;
    case '%':
    case '?':
      step_all(p, 1);
      return q;
    default:
      return p;  // the rest start literals and line splices, or end lines
  }
  auto k = static_cast<std::uint64_t>(q - p);
  next_.offset += k;
  next_.column += k;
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
      for (p = q + 1; p != end && *p == ' ';) ++p;
      blanks(static_cast<std::size_t>(p - q));
      continue;
    }
    step(*q);
    p = q + 1;
  }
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
      for (++q; q != end && *q == ' ';) ++q;
      blanks(static_cast<std::size_t>(q - p));
    } else {
      step(*q++);
    }
    p = q;
  }
}

void Lexer::raw_step(unsigned char c) {
  after_cr_ = false;
  splice_ = false;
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
        s_.state = State::raw_unknown;
        if (c == '"') s_.state = State::code;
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
      }
      return;
  }
}

}  // namespace blanktidy
