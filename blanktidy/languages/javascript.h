// JavaScript and TypeScript read token by token, for the Tidier: what
// becomes of the blanks and TABs at the end of each line.
//
// They are kept inside a template literal (its text, not the code of a
// `${}` in it, which may hold strings, templates and braces of its own) and
// inside a JSX attribute's quoted value, which both hold line ends as they
// are. Everywhere else they go: in code, in comments, in JSX text (JSX
// drops the white space around each of its line ends), after a string's
// backslash line continuation (the blanks before the backslash are not at
// the line end).
//
// A `/` starts a regular expression or is a division by the token before it
// (a name, a number, `)` of a call or `]` make it a division), so that a
// quote or a backtick inside a regular expression opens nothing; a `<` where
// an operand may start opens a JSX element in JavaScript and TSX (not in
// TypeScript, where `<T>x` is a type assertion; `<T,>` and `<T extends U>`
// begin type parameters).
//
// Where it cannot follow the file it keeps every line end from there on: a
// string or a regular expression that a line end cuts (a backslash and then
// blanks before it is such a string: trimmed, it would go on), a bracket
// closed by another kind, a nesting deeper than kDepth, a byte that no JSX
// tag holds, a literal open at the end. Its memory is fixed.
//
// --fold and --expand leave the blanks and TABs of strings, templates'
// text, regular expressions, JSX text and attribute values as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "blanktidy/languages/line_reader.h"

namespace blanktidy {

class JavaScriptReader final : public LineReader {
 public:
  enum class Dialect : std::uint8_t {
    javascript,  // JSX too
    typescript,  // no JSX
    tsx,
  };
  // Brackets, braces, `${` and JSX elements inside each other.
  static constexpr std::size_t kDepth = 256;

  explicit JavaScriptReader(Dialect dialect);

  void text(const unsigned char* p, std::size_t n) override;
  void blanks(std::uint64_t n) override;
  void tab() override;
  void cr() override;
  Verdict line_end() override;
  End finish() override;
  bool in_literal() const override;

 private:
  enum class State : std::uint8_t {
    code,
    line_comment,
    block_comment,
    string,         // quote_ closes it
    template_text,  // of a template literal
    regex,
    jsx_start,        // after a < that may open a JSX element
    jsx_tag,          // inside an open or closing tag
    jsx_attr_string,  // quote_ closes it
    jsx_text,         // an element's children
  };
  // What a bracket on the stack is.
  enum class Open : std::uint8_t {
    paren,          // (
    cond_paren,     // ( after if, while, for or with
    bracket,        // [
    block,          // { of statements
    object,         // { of an expression
    substitution,   // ${ of a template
    jsx_attribute,  // { of a JSX attribute's value
    jsx_child,      // { among an element's children
    element,        // a JSX element whose children are read
  };
  // The token before, as far as it tells a `/` or a `{`.
  enum class Before : std::uint8_t {
    start,      // the start, ; { } of a block
    operand,    // a name, a number, a literal, ) ] or } of an expression
    keyword,    // a keyword after which an operand comes: return, typeof, ...
    statement,  // else, do, try, finally: a { after it opens a block
    dot,        // . : a name after it is a property
    arrow,      // =>
    punct,      // any other operator or punctuator
  };

  void step(unsigned char c);
  void code(unsigned char c);
  void regex(unsigned char c);
  void end_word();
  void punct(unsigned char c);
  void jsx_start(unsigned char c);
  void jsx_tag(unsigned char c);
  void jsx_element_done();
  void to_code(Before before, unsigned char c);
  bool push(Open open);
  bool pop(Open& open);
  void lose();
  bool jsx() const { return dialect_ != Dialect::typescript; }
  bool operand_next() const { return before_ != Before::operand && before_ != Before::dot; }

  Dialect dialect_;
  State state_ = State::code;
  std::array<Open, kDepth> stack_{};
  std::size_t depth_ = 0;
  Before before_ = Before::start;
  bool cond_word_ = false;  // the word before was if, while, for or with

  // A word (a name, a keyword or a number) being read: its first bytes.
  std::array<char, 12> word_{};
  std::size_t word_n_ = 0;
  bool in_word_ = false;
  bool word_after_dot_ = false;

  unsigned char quote_ = 0;
  bool escaped_ = false;            // after a backslash in a string, template or regex
  bool cr_escaped_ = false;         // after a backslash and a CR in a string: an LF goes with them
  bool dollar_ = false;             // after $ in a template
  bool star_ = false;               // after * in a block comment
  bool in_class_ = false;           // in [...] of a regex
  bool slash_ = false;              // after / in code or a tag: a comment, a regex or a division
  bool hash_ = false;               // after # as the first byte: a #! line
  State comment_in_ = State::code;  // what a comment ends in: code or a tag
  // The punctuator just before, nothing between (0: none): ++ -- => <<.
  unsigned char last_ = 0;
  Before before_plus_ = Before::start;  // before_ before a lone + or -
  std::uint8_t line_sep_ = 0;           // of E2 80 A8 or A9 (a line separator) in a line comment
  std::uint8_t bom_ = 0;                // bytes of a byte order mark at the start

  // A JSX element's start: where it was opened, and how far it is read.
  bool jsx_from_children_ = false;
  std::uint8_t jsx_step_ = 0;
  std::uint8_t extends_n_ = 0;  // bytes of "extends" matched by the word after the name
  bool closing_tag_ = false;

  std::uint64_t offset_ = 0;  // bytes read, to tell a #! line
  std::uint64_t line_ = 1;
  bool lost_ = false;
};

}  // namespace blanktidy
