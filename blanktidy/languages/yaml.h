// YAML read token by token, for the Tidier: what becomes of the blanks and
// TABs at the end of each line.
//
// They are kept where they are content: on every line of a literal (`|`)
// or folded (`>`) block scalar, its blank lines and those at its end among
// them (what a blank line holds past the indentation may be content, and
// whether a blank line belongs to the scalar shows only on a later line), and
// where a double-quoted scalar escapes the first of them (`"a\ `). They go
// everywhere else: after plain and quoted scalars (a line break folds the
// white space before it away), after a block scalar's header, in comments,
// flow collections and blank lines outside scalars, and at the end of the
// file.
//
// To know where a block scalar starts and how far it goes the reader follows
// the block structure as the scanner of YAML 1.1 does (an indentation for
// each block collection, simple keys, flow collections, documents), and
// where the two versions read a scalar differently it takes the one that
// keeps more: a top-level scalar may have no indentation, and a scalar whose
// indentation is detected takes that of its first line that is not blank.
// Line breaks are LF, CR LF and a CR alone, and, as YAML 1.1 reads them,
// NEL, LS and PS; a blank run with a CR in it keeps its blanks (a CR and a
// line of blanks would become one line break). Where it cannot follow the
// file (block collections nested deeper than kDepth, a NEL, LS or PS inside
// a block scalar's line, which YAML 1.2 does not read as a line break) it
// keeps every line end from there on. Its memory is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "blanktidy/languages/line_reader.h"

namespace blanktidy {

class YamlReader final : public LineReader {
 public:
  // Block collections inside each other.
  static constexpr std::size_t kDepth = 64;

  void text(const unsigned char* p, std::size_t n) override;
  void blanks(std::uint64_t n) override;
  void tab() override;
  void cr() override;
  Verdict line_end() override;
  End finish() override;

 private:
  enum class Mode : std::uint8_t {
    gap,          // between tokens
    pending,      // after `-`, `?` or `:` at a token's start: what follows tells
    marker,       // `-`s or `.`s at column 0: maybe `---` or `...`
    plain,        // a plain scalar
    single,       // a single-quoted scalar
    single_end,   // after a `'` in it: its end, or `''`
    double_q,     // a double-quoted scalar
    word,         // an anchor, an alias or a tag
    comment,      // to the end of the line (a directive too)
    header,       // a block scalar's header
    block_scalar  // the lines of a block scalar
  };

  // The input, decoded: a byte of text, a run of blanks or a TAB, a line
  // break, the end.
  void byte(unsigned char c);
  void flush_held();
  void take_cr();
  void space(std::uint64_t n);
  void separator();
  void line_break();
  void soft_break();

  void line_start(unsigned char c);
  void step(unsigned char c);
  void plain_char(unsigned char c);
  void token_start(unsigned char c);
  void start_plain(std::int64_t col);
  void save_key(std::int64_t col);
  void indicator(unsigned char c, std::int64_t col);
  void value(std::int64_t col);
  void end_marker(bool separated);
  void document();
  void scalar_line(unsigned char c);
  void push_indent(std::int64_t col);
  void unwind(std::int64_t col);
  bool kept_here() const;
  void lose();

  // Structure.
  std::array<std::int64_t, kDepth> indents_{};
  std::size_t depth_ = 0;
  std::int64_t indent_ = -1;    // of the innermost block collection (-1: none)
  std::uint64_t flow_ = 0;      // flow collections open
  bool allow_key_ = true;       // a simple key may start here
  std::int64_t key_col_ = -1;   // the possible simple key on this line (block context)
  bool plain_open_ = false;     // the last line ended inside a plain scalar
  std::int64_t plain_min_ = 0;  // the column from which its next line goes on with it

  // The line and the token.
  Mode mode_ = Mode::gap;
  std::uint64_t line_ = 1;  // of the input, from 1
  std::int64_t col_ = 0;    // of the next character
  bool indenting_ = true;   // nothing but blanks and TABs so far on this line
  bool after_space_ = false;
  unsigned char pending_ = 0;  // the indicator of Mode::pending
  std::int64_t pending_col_ = 0;
  bool in_plain_ = false;  // Mode::pending: a `:` that may end the plain scalar
  std::uint8_t marker_n_ = 0;
  bool escape_ = false;       // after a backslash in a double-quoted scalar
  bool run_escaped_ = false;  // the first blank after the last text is escaped
  // Since the last text: a line break that keeps the blanks before it, a
  // CR alone.
  bool run_keep_ = false;
  bool cr_in_run_ = false;

  // A block scalar.
  std::int64_t header_indent_ = -1;  // the indentation it is inside
  std::int64_t scalar_indent_ = -1;  // of its lines (-1: not known yet)
  std::uint8_t increment_ = 0;       // its indentation indicator (0: none)
  bool header_digits_ = true;        // its header's indicators may follow
  bool scalar_text_ = false;         // text on this line of it
  std::uint8_t scalar_marker_ = 0;   // `-`s or `.`s at column 0 of a top-level one

  // Bytes held until they tell what they are: a NEL, LS or PS, a byte order
  // mark at the start, a CR before an LF.
  std::array<unsigned char, 3> held_{};
  std::uint8_t held_n_ = 0;
  bool at_start_ = true;
  bool cr_held_ = false;
  bool lost_ = false;
};

}  // namespace blanktidy
