// Shell scripts (sh, bash, dash, ksh, zsh, mksh) read as far as their
// quoting goes, for the Tidier: what becomes of the blanks and TABs at the
// end of each line.
//
// They are kept where a line end cuts a literal: single quotes, double
// quotes, $'...', a here-document's body (to the line that is its
// delimiter exactly: a line with blanks after the delimiter is none, so a
// trim would end the body early), and inside $(...), `...`, ${...} and
// $((...)) that quotes hold, as far as the quotes are followed through
// them. They are kept too where a backslash comes before them: a trim would
// leave the backslash last and turn an escaped blank into a line
// continuation; and where a CR is among them (a CR is a word's byte to
// the shell, which a trim would join to the word before, and a conversion
// to LF line ends takes once nothing but the LF follows it). Everywhere else
// they go: between words, after a here-document's operator line, in
// comments (# at the start of a word, which no quote inside opens).
//
// Where the shells part or the reader cannot follow (a `case` pattern's )
// inside a $(...) that quotes hold, a << inside arithmetic or `...`, a
// here-document's delimiter with an expansion in it or a quote that a line
// end cuts, a here-document that a command substitution closes on its
// operator's line, a \' inside $'...' that dash reads as the quote's end,
// nesting deeper than kDepth, more than kHeredocs here-documents waiting on
// one line) it keeps every line end from there on. Its memory is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "blanktidy/languages/line_reader.h"

namespace blanktidy {

class ShellReader final : public LineReader {
 public:
  // Quotes and substitutions inside each other.
  static constexpr std::size_t kDepth = 32;
  // Here-documents that wait for their bodies at once.
  static constexpr std::size_t kHeredocs = 16;
  // The bytes of a here-document's delimiter.
  static constexpr std::size_t kDelimiter = 256;

  void text(const unsigned char* p, std::size_t n) override;
  void blanks(std::uint64_t n) override;
  void tab() override;
  void cr() override;
  Verdict line_end() override;
  End finish() override;
  // Quotes, substitutions that quotes hold, a here-document's body or
  // quoted delimiter, a run that a backslash escapes, and all once lost;
  // not comments.
  bool in_literal() const override;

 private:
  enum class Frame : std::uint8_t {
    command,     // $( ... ) or <( ... ): commands
    arithmetic,  // $(( ... )) or (( ... ))
    double_quoted,
    single_quoted,
    dollar_quoted,  // $'...'
    backquoted,
    parameter,  // ${ ... }
    // A ' or $' inside ${ ... } inside double quotes, which some shells
    // read as a quote and others as a byte: followed only while both
    // readings agree.
    either_quote,
    either_dollar,
  };
  struct Level {
    Frame frame;
    bool in_double;        // a parameter inside double quotes
    std::uint32_t parens;  // ( open inside a command or arithmetic
  };
  struct Heredoc {
    std::array<char, kDelimiter> delimiter;
    std::uint16_t length;
    bool strip_tabs;     // <<-
    bool quoted;         // no expansion, so no \ line continuation in the body
    std::uint8_t depth;  // the levels open at its operator
  };
  // Reading a here-document's delimiter after << or <<-.
  enum class Word : std::uint8_t { none, before, plain, single, dbl, escaped };

  void byte(unsigned char c);
  void code(unsigned char c);
  void arithmetic(unsigned char c);
  bool expansion(unsigned char c);
  void double_quoted(unsigned char c);
  void parameter(unsigned char c);
  void either(unsigned char c);
  void delimiter(unsigned char c);
  void body(unsigned char c);
  void line_feed();
  bool dollar(unsigned char c, bool in_double);
  void push(Frame frame);
  void pop();
  void add_to_delimiter(unsigned char c);
  void end_word();
  bool keeps() const;
  void lose();

  Frame top() const { return stack_[depth_ - 1].frame; }
  bool in_code() const { return depth_ == 0 || top() == Frame::command; }

  std::array<Level, kDepth> stack_;
  std::size_t depth_ = 0;
  std::size_t quoted_levels_ = 0;  // open levels other than commands

  // Code.
  bool comment_ = false;
  bool escaped_ = false;           // after a backslash that escapes the next byte
  bool word_start_ = true;         // the next byte starts a word
  bool word_start_before_ = true;  // ... as it was before that backslash
  bool after_dollar_ = false;
  bool after_dollar_paren_ = false;
  bool after_paren_ = false;         // a ( that starts a word: (( may follow
  bool after_arithmetic_ = false;    // just after (( ... ))
  bool just_closed_ = false;         // ... for the byte at hand
  bool arithmetic_closing_ = false;  // a ) that closes no ( inside
  bool parameter_start_ = false;
  std::uint8_t less_ = 0;          // < in a row just before
  std::array<char, 4> keyword_{};  // the word's first bytes, for case and esac
  std::uint8_t keyword_n_ = 0;     // 5: not a keyword

  // Here-documents: the delimiter read, those waiting, the body read.
  Word word_ = Word::none;
  Heredoc reading_{};
  std::array<Heredoc, kHeredocs> heredocs_;
  std::size_t heredoc_n_ = 0;
  std::size_t heredoc_at_ = 0;  // the body being read, while in_body_
  bool in_body_ = false;
  std::array<char, kDelimiter + 1> line_;
  std::size_t line_n_ = 0;       // kDelimiter + 1: longer than any delimiter
  bool line_start_ = true;       // only TABs so far on the body's line
  bool body_backslash_ = false;  // the body's line ends in an odd run of backslashes
  bool continued_ = false;       // ... and so did the line before
  bool joined_ = false;          // ... which was the delimiter's start

  // The line's trailing run of blanks, TABs and CRs.
  bool run_ = false;
  bool run_escaped_ = false;  // its first blank escaped by a backslash
  bool run_blank_ = false;    // a blank or TAB in it
  bool run_cr_ = false;       // a CR in it

  std::uint64_t line_no_ = 1;
  bool lost_ = false;
};

}  // namespace blanktidy
