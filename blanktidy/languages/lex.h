// A streaming C and C++ lexer that finds the literals a compiler sees:
// string, character and raw string literals with their encoding prefixes,
// and header names after #include, #include_next, #import and in
// __has_include(...). It follows comments, pp-numbers with digit separators
// (1'000, 0x1'F, 1e+5) and line splices: a backslash, optional blanks, TABs,
// form feeds and vertical tabs, then LF, CR LF or CR, anywhere outside a raw
// string (inside one, the bytes count as they are). CR, CR LF and LF end a
// line. A backslash continues an identifier only as a universal character
// name (\u, \U).
//
// Where the dialects or the compilers read a byte differently, the lexer
// follows every reading and a byte stands where the most careful of them
// puts it (a raw string over a literal over a comment over code). A reading
// is a set of the forms that part them:
// - raw strings: C++11 on, and GNU C from gnu99 on (not gnu89 nor the ISO
//   modes);
// - digit separators (1'2' holds a character literal without them): C++14
//   on, and C23;
// - module imports (import <a b>;): C++20;
// - trigraphs (??/ for a backslash, ??= for #, ...): the ISO modes of the
//   compilers and -trigraphs, not their GNU modes.
// A .c file is read in each C mode, a .cpp file in each mode from C++14 on,
// and a file that may be either (a .h file) in all of them.
// Each other reading starts where it first parts from the main one and ends
// where the two meet again (both between tokens, in the same place as to a
// directive), so that following them costs nearly nothing elsewhere; with
// more than eight at a time, every byte to the end stands in a raw string.
// So does every byte where GCC and Clang part for good: from a backslash,
// LF and CR on (one line splice to Clang, a splice and a line end to GCC,
// after which the two count lines apart), from a line end in a raw string
// of a directive (to GCC the end of both, to Clang of neither), and from a
// line end or backslash after an invalid raw string delimiter (to Clang a
// token up to the next ", to GCC the prefix and a string literal), and from
// a raw string right after a literal in a file that may be C++ (to GCC a
// ud-suffix and a string literal).
// A string or character literal that a line end cuts is no literal to the
// compilers but a token of its own that keeps the blanks and TABs before
// that line end (a macro that stringizes it shows them): cut_literal() says
// so at the line end, and literal_open() at the end of the input.
// The main reading (C without raw strings, digit separators or trigraphs
// for a .c file, C++20 without trigraphs for the others) finds the literals.
//
// It takes one byte at a time and holds a fixed amount of state, and says
// for each byte where it stands, which is what the Tidier needs to decide
// what a blank or TAB may become.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "blanktidy/languages/lex_scan.h"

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

// Where a byte stands; a later one is more careful.
enum class Place : std::uint8_t {
  code,     // between tokens or in a token other than a literal
  comment,  // in a comment
  literal,  // in a literal a line end ends, or in a raw string's unknown rest
  raw,      // in a raw string: every byte counts, a line end too
};

// The language a file is read in.
enum class Dialect : std::uint8_t { c, cpp, either };

class Lexer;

// One reading of the bytes: the forms it reads (raw strings, digit
// separators, module imports, trigraphs). Where another reading parts from
// it, it asks its Lexer for a copy to follow that one.
class Reading {
 public:
  using OnLiteral = void (*)(void* context, const Literal& literal);
  Reading() = default;
  Reading(Lexer* owner, OnLiteral on_literal, void* context, Dialect dialect);

  // Plain bytes and single blanks from p on; returns where it stopped: at
  // end, or after a byte at which another reading parted from this one, or
  // (with yield) after one that leaves it skippable().
  const unsigned char* span(const unsigned char* p, const unsigned char* end, bool yield = false);
  Place blanks(std::size_t n);

  // Whether the bytes so far end inside a block comment, a literal or a raw
  // string.
  bool open_at_end() const {
    return s_.state == State::block_comment || s_.state == State::block_star ||
           kPlace[static_cast<int>(s_.state)] >= Place::literal;
  }

  Place step(unsigned char c) {
    cr_ended_splice_ = false;
    cut_literal_ = cut_after_splice_ = false;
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
      byte(c);
    }
    return place();
  }
  Place place() const { return kPlace[static_cast<int>(s_.state)]; }
  bool cr_ended_splice() const { return cr_ended_splice_; }
  bool cut_literal() const { return cut_literal_; }
  bool cut_after_splice() const { return cut_after_splice_; }
  bool literal_open() const {
    return (s_.state >= State::string && s_.state <= State::character_escape) ||
           s_.state == State::raw_unknown;
  }
  bool lf_ended_splice() const { return lf_ended_splice_; }
  // Both between tokens with nothing pending: from here on they read alike
  // until a byte that parts them again.
  bool meets(const Reading& o) const;
  // Between tokens in code, with nothing pending and in no directive that a
  // later token continues: where the Lexer may skip ahead.
  bool skippable() const {
    return s_.state == State::code && !splice_ && !after_cr_ && questions_ == 0 &&
           !lf_ended_splice_ &&
           (s_.directive == Directive::none || s_.directive == Directive::line_start);
  }

 private:
  enum class State : std::uint8_t {
    code,
    identifier,
    number,
    number_quote,  // a ' after a pp-number: a digit separator or a character literal
    slash,
    percent,               // a % that %: makes a #
    identifier_backslash,  // a \ that continues it only as \u or \U
    number_backslash,
    ucn,  // \u or \U: a universal character name once 4 or 8 hex digits follow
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
      Place::code,    Place::code,    Place::code,    Place::code,    Place::comment,
      Place::comment, Place::comment, Place::literal, Place::literal, Place::literal,
      Place::literal, Place::literal, Place::raw,     Place::raw,     Place::literal,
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
  // The forms a reading reads, as bits.
  enum : std::uint8_t {
    kRaw = 1,
    kSeparators = 2,
    kImports = 4,
    kTrigraphs = 8,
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
    bool directive_line = false;  // in a directive (a # began the line)
    bool ended_literal = false;   // the last byte closed a string or character literal
    bool suffix = false;          // the identifier began right after one
    unsigned char number_last = 0;
    std::uint8_t ucn_left = 0;     // hex digits a universal character name still needs
    bool ucn_number = false;       // ... in a pp-number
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

  static bool splice_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
  }
  // A byte outside a raw string that is no line end.
  void byte(unsigned char c) {
    after_cr_ = false;
    lf_ended_splice_ = false;
    if (c == '?' || questions_ != 0) c = question(c);
    if (!splice_blank(c)) splice_ = splice_line_ = false;  // what followed the backslash
    if (c == '\\') {
      saved_ = s_;  // put back if this backslash starts a line splice
      splice_ = true;
    }
    logical(c);
  }
  unsigned char question(unsigned char c);
  void logical(unsigned char c);
  void line_end(unsigned char c);
  void raw_step(unsigned char c);
  void end_name();
  // Hands the readings it stands for that read `form` otherwise to a copy,
  // which takes c; part() returns the copy (null: none, or no room).
  Reading* part(std::uint8_t form);
  void fork(std::uint8_t form, unsigned char c) {
    if (Reading* t = part(form)) t->logical(c);
  }
  void begin_literal(State state, const Position& at, const char* prefix, std::size_t n);
  void add(unsigned char c) {
    s_.literal.hash = (s_.literal.hash ^ c) * kFnvPrime;
    ++s_.literal.length;
  }
  void end_literal() {
    s_.literal.end = next_.offset;
    s_.state = State::code;
    s_.directive = Directive::none;
    if (report_) on_literal_(context_, s_.literal);
  }

  friend class Lexer;
  Lexer* owner_ = nullptr;
  OnLiteral on_literal_ = nullptr;
  void* context_ = nullptr;
  std::uint8_t reads_ = 0;  // the forms: kRaw, ...
  bool reads(std::uint8_t form) const { return (reads_ & form) != 0; }
  // The readings this one stands for (bit 1 << forms): its own, and those
  // that read alike so far; a copy where they part takes those that read
  // the byte otherwise (and reads as one of them), and one that meets
  // another gives it its own.
  std::uint16_t members_ = 0;
  bool cpp_ = false;     // the file may be C++
  bool report_ = false;  // the main reading reports the literals
  bool forked_ = false;  // another reading parted from this one at the last byte
  Position next_;        // of the byte after the one being stepped
  // The byte being stepped, when it is not an LF.
  Position here() const { return {next_.offset - 1, next_.line, next_.column - 1}; }
  Logic s_;
  Logic saved_;
  bool splice_ = false;    // a backslash and only blanks, TABs, FFs and VTs since
  bool after_cr_ = false;  // an LF now ends no line (CR LF)
  bool cr_ended_splice_ = false;
  bool cut_literal_ = false;       // the last byte was a line end that cut a literal
  bool cut_after_splice_ = false;  // ... and only blanks, TABs, FFs, VTs since a splice
  bool splice_line_ = false;       // only blanks, TABs, FFs and VTs since a splice's line end
  bool lf_ended_splice_ = false;   // the last byte was an LF that ended a line splice
  // The ? just before (up to 2), and the state before each of the last two.
  std::uint8_t questions_ = 0;
  std::uint8_t question_slot_ = 0;
  Logic before_question_[2];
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
  using OnLiteral = Reading::OnLiteral;
  // skip_ahead: whether skip() may take bytes without stepping them (off,
  // every byte is stepped: the plain lexer that the tests hold it to).
  Lexer(OnLiteral on_literal, void* context, Dialect dialect = Dialect::cpp,
        bool skip_ahead = true);
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // A span: plain bytes (all but blank, TAB, CR and LF), and single blanks
  // between them, n bytes.
  static bool plain(unsigned char c) { return kPlain[c]; }
  // Where the span from p on ends (p itself when *p is not plain and no
  // single blank).
  static const unsigned char* span_end(const unsigned char* p, const unsigned char* end);
  static constexpr std::array<bool, 256> kPlain = detail::make_plain();
  // The first byte from p on that is no blank, or end.
  static const unsigned char* blanks_end(const unsigned char* p, const unsigned char* end);
  // Returns the bytes taken: all, or (skipping ahead) fewer, up to where
  // skip() may go on.
  std::size_t span(const unsigned char* p, std::size_t n);
  // Any bytes.
  void feed(const unsigned char* p, std::size_t n);

  // Takes the bytes from p on as far as it can without looking at each:
  // between tokens in code up to the next byte that matters there (see
  // lex_scan.h), stepping only the token before it, and through comments.
  // Only while one reading is followed. Returns where stepping must go on
  // (end, or where it stopped). Every blank and TAB of [p, return) is in
  // code or in a comment.
  const unsigned char* skip(const unsigned char* p, const unsigned char* end);

  // n blanks in a row (n >= 1): where they stand.
  Place blanks(std::size_t n);

  // Whether the last byte stepped was a CR that ended a line splice (an LF
  // after it would be part of the splice) in some reading.
  bool cr_ended_splice() const {
    bool any = main_.cr_ended_splice();
    for (std::uint8_t i = 0; i != active_; ++i) any = any || others_[i].cr_ended_splice();
    return any || lost_;
  }

  // Whether the last byte stepped was an LF that ended a line splice (a CR
  // after it would be part of the splice to Clang) in some reading.
  bool lf_ended_splice() const {
    bool any = main_.lf_ended_splice();
    for (std::uint8_t i = 0; i != active_; ++i) any = any || others_[i].lf_ended_splice();
    return any || lost_;
  }

  // Whether the last byte stepped was a line end that cut a string or
  // character literal in some reading: the blanks and TABs before it stay.
  bool cut_literal() const {
    bool any = main_.cut_literal();
    for (std::uint8_t i = 0; i != active_; ++i) any = any || others_[i].cut_literal();
    return any;
  }
  // ... with only blanks, TABs, form feeds and vertical tabs between it and
  // the line end of a line splice: to Clang a CR of that line end is part of
  // the token, so it stays as it came.
  bool cut_after_splice() const {
    bool any = main_.cut_after_splice();
    for (std::uint8_t i = 0; i != active_; ++i) any = any || others_[i].cut_after_splice();
    return any;
  }

  // Whether the bytes so far end inside a string or character literal (or
  // a raw string's unknown rest) in some reading, which the end cuts.
  bool literal_open() const {
    bool any = main_.literal_open();
    for (std::uint8_t i = 0; i != active_; ++i) any = any || others_[i].literal_open();
    return any || lost_;
  }

  // Whether the bytes so far end in a backslash (or ??/) and blanks, TABs,
  // form feeds and vertical tabs in some reading: a line end would splice.
  bool splice_open() const {
    bool any = main_.splice_;
    for (std::uint8_t i = 0; i != active_; ++i) any = any || others_[i].splice_;
    return any || lost_;
  }

  // Whether the bytes so far end inside a block comment, a literal or a raw
  // string in some reading.
  bool open_at_end() const {
    bool any = main_.open_at_end();
    for (std::uint8_t i = 0; i != active_; ++i) any = any || others_[i].open_at_end();
    return any || lost_;
  }

  Place step(unsigned char c) {
    std::uint8_t n = active_;
    Place place = main_.step(c);
    main_.forked_ = false;
    if (active_ == 0) return lost_ ? Place::raw : place;
    for (std::uint8_t i = 0; i != n; ++i) place = std::max(place, others_[i].step(c));
    return settle(n, place);
  }

 private:
  friend class Reading;
  // A copy of `from` to follow the readings of `members` (some of those it
  // stands for), which part from it; null when there is no room left (from
  // then on every byte is left alone).
  Reading* fork(Reading& from, std::uint16_t members);
  // From here on every byte is left alone.
  void lose() {
    lost_ = true;
    active_ = 0;
  }
  // The places of the readings begun at the last byte too; drops those
  // that met the main one.
  Place settle(std::uint8_t stepped, Place place);

  bool skippable() const { return active_ == 0 && !lost_ && main_.skippable(); }
  // The bytes as they come, all stepped.
  void step_all(const unsigned char* p, std::size_t n);
  const unsigned char* take_stop(const unsigned char* p, const unsigned char* end);
  // The main reading's position moved from p to `to`, over the line feeds
  // the scan found.
  void pass(const unsigned char* p, const unsigned char* to, const scan::Stop& stop);

  Reading main_;
  std::array<Reading, 7> others_;
  std::uint8_t active_ = 0;
  bool lost_ = false;  // more readings than room: every byte stands in a raw string
  bool skip_ahead_;
};

}  // namespace blanktidy
