// Python read as its tokenizer reads it (the f-strings of 3.12 and the
// t-strings of 3.14), for the Tidier: what becomes of the blanks and TABs at
// the end of each line.
//
// They are kept inside a string that the line end cuts: a triple-quoted
// string of any prefix, and an f-string or t-string with everything in it,
// its replacement fields (whose text an `=` after the expression copies into
// the string), their format specifiers and the strings nested in them. They are
// kept too where a trim would leave a backslash last in a line of code (a
// backslash and blanks is an error, a backslash last joins the next line),
// and where a lone carriage return with blanks after it is among them (the
// compiler reads it as a line end, Python's tokenize module as a token with
// the blanks).
// Everywhere else they go: in code, in comments and at the end of the file.
//
// Where the tokenizer would stop (a line end in a single-quoted string, a
// backslash in code with anything but a line end after it, a lone `}` in an
// f-string), where f-strings nest deeper than kDepth, and in a file whose
// coding line names an encoding that is not a superset of ASCII
// (Shift JIS, Big5, UTF-16, ...: their bytes may read as quotes or
// backslashes) it keeps every line end from there on. Its memory is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "blanktidy/languages/line_reader.h"

namespace blanktidy {

class PythonReader final : public LineReader {
 public:
  // Strings, replacement fields and format specifiers inside each other.
  static constexpr std::size_t kDepth = 32;
  // The bytes of a comment on the first two lines read for a coding line.
  static constexpr std::size_t kCoding = 128;

  void text(const unsigned char* p, std::size_t n) override;
  void blanks(std::uint64_t n) override;
  void tab() override;
  void cr() override;
  Verdict line_end() override;
  End finish() override;
  // Strings with everything in an f-string (its fields' text too), a run
  // after a backslash, a lone CR not yet read, the indentation after a form
  // feed (Python counts its columns from there), and all once lost; not
  // comments.
  bool in_literal() const override;

 private:
  enum class Kind : std::uint8_t {
    string,  // a string's text (an f-string's between its fields)
    field,   // an f-string's replacement field: code
    format,  // its format specifier, after a `:`
  };
  struct Frame {
    Kind kind = Kind::string;
    char quote = 0;
    bool triple = false;
    bool fstring = false;  // f or t, any case
    bool raw = false;
    std::uint32_t brackets = 0;  // of a field: open (, [ and {
  };

  void lone_cr(bool blank_after);
  void step(unsigned char c);
  void code(unsigned char c);
  void string_text(unsigned char c);
  void newline();
  void open_string(bool triple);
  bool push(const Frame& frame);
  void lose();
  void end_comment();
  bool inside() const { return depth_ != 0 || backslash_ || backslash_blank_; }
  Frame& top() { return frames_[depth_ - 1]; }

  std::array<Frame, kDepth> frames_{};
  std::size_t depth_ = 0;  // 0: code outside any string

  // In code (outside strings, or in a field).
  bool comment_ = false;
  bool backslash_ = false;        // after a backslash
  bool backslash_blank_ = false;  // after a backslash and blanks
  // The word just before (a string's prefix if it is one): its first two
  // bytes in lower case and its length up to 3 (3: longer, or not a prefix).
  std::array<char, 2> word_{};
  std::uint8_t word_n_ = 0;
  // Quotes that may open a string: how many of which.
  std::uint8_t opening_ = 0;
  char opening_quote_ = 0;

  // In a string's text or a format specifier.
  bool escape_ = false;       // after a backslash
  bool escape_n_ = false;     // after a backslash and N (not raw): \N{...} may follow
  bool named_ = false;        // in \N{...}
  bool open_brace_ = false;   // after a { that may be the first of {{
  bool close_brace_ = false;  // after a } that must be the first of }}
  std::uint8_t quotes_ = 0;   // closing quotes in a row

  // The line ends as Python reads them (a lone CR is one).
  bool cr_ = false;          // the last byte was a CR
  bool cr_escaped_ = false;  // ... after a backslash in a string
  bool run_keep_ = false;    // a line end inside the run before this one kept it
  std::uint64_t line_ = 1;
  std::uint64_t offset_ = 0;  // of the file's first bytes (a UTF-8 BOM)
  bool lost_ = false;
  bool indentation_ = true;  // the line has had nothing but blanks, TABs and form feeds
  bool form_feed_ = false;   // ... and a form feed among them

  // A comment on the first two lines, for its coding line.
  std::array<char, kCoding> coding_{};
  std::size_t coding_n_ = 0;
};

}  // namespace blanktidy
