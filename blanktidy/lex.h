// A streaming C and C++ lexer that finds the literals a C++ lexer sees:
// string, character and raw string literals with their encoding prefixes,
// and header names after #include, #include_next, #import and in
// __has_include(...). It follows comments, pp-numbers with digit separators
// (1'000, 0x1'F, 1e+5) and line splices: a backslash, optional blanks and
// TABs, then LF, CR LF or CR, anywhere outside a raw string (inside one, the
// bytes count as they are). CR, CR LF and LF end a line.
//
// It takes one byte at a time and holds a fixed amount of state, and says
// for each byte where it stands, which is what the Tidier needs to decide
// what a blank or TAB may become.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "blanktidy/lex_scan.h"

namespace blanktidy {

// A literal found: where it begins, and a hash of its bytes with the line
// splices taken out (in a raw string every byte counts).
struct Literal {
  std::uint64_t begin = 0;   // offset of the first byte (of the prefix)
  std::uint64_t end = 0;     // offset past the last byte
  std::uint64_t line = 0;    // of the first byte, from 1, counting LF
  std::uint64_t column = 0;  // of the first byte, from 1, in bytes
  std::uint64_t hash = 0;
  std::uint64_t length = 0;  // bytes hashed
};

// Where a byte stands.
enum class Place : std::uint8_t {
  code,     // between tokens or in a token other than a literal
  comment,  // in a comment
  literal,  // in a literal a line end ends, or in a raw string's unknown rest
  raw,      // in a raw string: every byte counts, a line end too
};

namespace detail {
constexpr std::array<bool, 256> make_plain() {
  std::array<bool, 256> t{};
  for (int c = 0; c != 256; ++c) t[c] = c != ' ' && c != '\t' && c != '\r' && c != '\n';
  return t;
}
}  // namespace detail

class Lexer {
 public:
  using OnLiteral = void (*)(void* context, const Literal& literal);
  // skip_ahead: whether skip() may take bytes without stepping them (off,
  // every byte is stepped: the plain lexer that the tests hold it to).
  Lexer(OnLiteral on_literal, void* context, bool skip_ahead = true)
      : on_literal_(on_literal), context_(context), skip_ahead_(skip_ahead) {}

  // A span: plain bytes (all but blank, TAB, CR and LF), and single blanks
  // between them, n bytes.
  static bool plain(unsigned char c) { return kPlain[c]; }
  // Where the span from p on ends (p itself when *p is not plain and no
  // single blank).
  static const unsigned char* span_end(const unsigned char* p, const unsigned char* end);
  static constexpr std::array<bool, 256> kPlain = detail::make_plain();
  // Returns the bytes taken: all, or (skipping ahead) fewer, up to where
  // skip() may go on.
  std::size_t span(const unsigned char* p, std::size_t n);
  // Any bytes.
  void feed(const unsigned char* p, std::size_t n);

  // Takes the bytes from p on as far as it can without looking at each:
  // between tokens in code up to the next byte that matters there (see
  // lex_scan.h), stepping only the token before it, and through comments.
  // Returns where stepping must go on (end, or where it stopped). Every byte
  // of [p, return) is in code or in a comment, or is no blank or TAB.
  const unsigned char* skip(const unsigned char* p, const unsigned char* end);

  // n blanks in a row (n >= 1): where they stand.
  Place blanks(std::size_t n);

  // Whether the last byte stepped was a CR that ended a line splice (an LF
  // after it would be part of the splice).
  bool cr_ended_splice() const { return cr_ended_splice_; }

  Place step(unsigned char c) {
    cr_ended_splice_ = false;
    ++next_.offset;
    if (c == '\n') {
      ++next_.line;
      next_.column = 1;
    } else {
      ++next_.column;
    }
    if (s_.state >= State::raw_delimiter) {
      raw_step(c);
    } else if (c == '\n' || c == '\r') {
      line_end(c);
    } else {
      after_cr_ = false;
      if (c != ' ' && c != '\t') splice_ = false;  // what followed the backslash
      if (c == '\\') {
        saved_ = s_;  // put back if this backslash starts a line splice
        splice_ = true;
      }
      logical(c);
    }
    return kPlace[static_cast<int>(s_.state)];
  }

 private:
  enum class State : std::uint8_t {
    code,
    identifier,
    number,
    number_quote,  // a ' after a pp-number: a digit separator or a character literal
    slash,
    percent,  // a % that %: makes a #
    line_comment,
    block_comment,
    block_star,
    string,
    string_escape,
    character,
    character_escape,
    header,
    // The states below take bytes as they are (no line splices).
    raw_delimiter,
    raw_body,
    raw_unknown,  // a raw string with an invalid delimiter, up to the next "
  };
  static constexpr Place kPlace[] = {
      Place::code,    Place::code,    Place::code,    Place::code,    Place::code,
      Place::code,    Place::comment, Place::comment, Place::comment, Place::literal,
      Place::literal, Place::literal, Place::literal, Place::literal, Place::raw,
      Place::raw,     Place::literal,
  };
  // After '#' at the start of a line, after `export` first on a line (a
  // module import may follow), and after __has_include.
  enum class Directive : std::uint8_t {
    none,
    line_start,
    hash,
    exported,
    want_header,
    has_include
  };

  struct Position {
    std::uint64_t offset = 0;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
  };

  // Everything a line splice puts back.
  struct Logic {
    State state = State::code;
    Directive directive = Directive::line_start;
    unsigned char number_last = 0;
    std::uint8_t name_length = 0;  // kNameMax + 1: longer than any name looked for
    char name[20] = {};
    std::uint8_t delimiter_length = 0;
    std::int8_t match = -1;  // in a raw string: bytes of ")delimiter" matched
    char delimiter[16] = {};
    Position name_begin;  // of the identifier (a literal's prefix)
    Position quote;       // of the ' after a pp-number
    Literal literal;
  };
  static constexpr std::uint8_t kNameMax = sizeof(Logic::name);

  static constexpr std::uint64_t kFnvPrime = 0x100000001b3u;

  void logical(unsigned char c);
  void line_end(unsigned char c);
  void raw_step(unsigned char c);
  // Between tokens in code, in no directive that a later token continues.
  bool skippable() const {
    return s_.state == State::code && !splice_ &&
           (s_.directive == Directive::none || s_.directive == Directive::line_start);
  }
  void end_name();
  void step_all(const unsigned char* p, std::size_t n);
  const unsigned char* take_stop(const unsigned char* p, const unsigned char* end);
  // The position moved from p to `to`, with the line feeds the scan found.
  void pass(const unsigned char* p, const unsigned char* to, const scan::Stop& stop);
  void begin_literal(State state, const Position& at, const char* prefix, std::size_t n);
  void add(unsigned char c) {
    s_.literal.hash = (s_.literal.hash ^ c) * kFnvPrime;
    ++s_.literal.length;
  }
  void end_literal() {
    s_.literal.end = next_.offset;
    s_.state = State::code;
    s_.directive = Directive::none;
    on_literal_(context_, s_.literal);
  }

  OnLiteral on_literal_;
  void* context_;
  Position next_;  // of the byte after the one being stepped
  // The byte being stepped, when it is not an LF.
  Position here() const { return {next_.offset - 1, next_.line, next_.column - 1}; }
  Logic s_;
  Logic saved_;
  bool splice_ = false;    // a backslash and only blanks and TABs since
  bool after_cr_ = false;  // an LF now ends no line (CR LF)
  bool cr_ended_splice_ = false;
  bool skip_ahead_;
};

}  // namespace blanktidy
