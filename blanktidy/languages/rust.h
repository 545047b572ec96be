// Rust read as its lexer reads it, for the Tidier: what becomes of the
// blanks and TABs at the end of each line.
//
// They are kept inside every string that a line end cuts: a string, a byte
// string and a C string ("...", b"...", c"..."; a \ before the line end
// changes nothing of that), their raw forms with any number of # (r#"..."#,
// br"...", cr"..."), and inside doc comments (///, //!, /** */, /*! */),
// which are the text of a doc attribute. They go everywhere else: in code
// and in other comments, line comments and block comments nested to any
// depth. A ' begins a lifetime or a character literal as the lexer tells
// them apart; a character literal that a line end cuts, or one left
// unclosed, is an error the reader does not follow: from that line on every
// line end keeps its blanks, as does a string unclosed at the end of the
// file. A #! line at the start that is not an inner attribute is a
// comment. Its memory is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blanktidy/languages/line_reader.h"

namespace blanktidy {

class RustReader final : public LineReader {
 public:
  void text(const unsigned char* p, std::size_t n) override;
  void blanks(std::uint64_t n) override;
  void tab() override;
  void cr() override;
  Verdict line_end() override;
  End finish() override;
  // Strings, character literals and doc comments (/// or /** and a blank is
  // one), and all once lost.
  bool in_literal() const override;

 private:
  enum class State : std::uint8_t {
    start,       // nothing read yet
    start_hash,  // a # first
    shebang,     // #! first: a comment unless [ follows
    code,
    slash,          // after a / in code
    line_start,     // after //
    line_third,     // after ///
    line_comment,   // a line comment, doc_ tells which
    block_start,    // after /*
    block_second,   // after /**
    block_comment,  // a block comment, depth_ deep, doc_ tells which
    raw_hashes,     // after r, br or cr and hashes_ #
    string,         // after " (b" or c" too)
    escape,         // after a \ in a string
    raw,            // in a raw string of hashes_ #
    raw_closing,    // after its " and closing_ #
    quote,          // after ' (lifetime_ tells whether a lifetime may follow)
    quote_one,      // after ' and one byte other than \ (first_)
    char_body,      // in a character literal of more than one byte
    char_escape,    // after a \ in one
    lifetime,       // after ' and an identifier's bytes
    lost,           // not followed: every line end is kept
  };
  // The identifier or number read up to here, as far as it may prefix a
  // literal.
  enum class Word : std::uint8_t { none, r, b, br, c, cr, other };

  void step(unsigned char c);
  void code(unsigned char c);
  void word(unsigned char c);
  void block(unsigned char c);
  void close_literal();
  bool in_content() const;
  void lose();

  State state_ = State::start;
  Word word_ = Word::none;
  bool doc_ = false;       // the comment is a doc comment
  bool slash_ = false;     // in a block comment: after a / that may open one
  bool star_ = false;      // after a * that may close one
  bool lifetime_ = false;  // the ' may begin a lifetime (not after b)
  unsigned char first_ = 0;
  std::uint64_t depth_ = 0;
  std::uint64_t hashes_ = 0;
  std::uint64_t closing_ = 0;
  std::uint64_t line_ = 1;
};

}  // namespace blanktidy
