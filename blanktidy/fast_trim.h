// Trimming (no bit 7, no --fold or --expand) at memory speed:
// each line is found with memchr and handed on up to its trailing blanks,
// TABs and CRs, of which the CRs stay, in stretches as long as possible; with
// the rules for line ends (converted after the trim), the final line end
// (blank lines at the end held as their place in the input, written when
// text follows) and trim off. The Tidier does the same byte by byte and is
// this one's oracle in the tests. For C and C++ the Tidier also lexes, to
// leave raw strings and line splices ended by a CR alone: a C or C++ file
// with `R"`, `R\` or `R?`, or a backslash or ??/ before a CR or before an LF
// and a CR or another LF (after blanks, TABs, form feeds and vertical tabs,
// if any, and blanks and TABs between the two), goes to the Tidier, and so does
// every C or C++ file with a rule for the final line end (the end of a file
// in a comment, literal or line splice stays as it is), and one with blanks
// or TABs at the end of a line that holds a quote (or continues one that
// does through a backslash or ??/ at its end): a literal that the line end
// cuts keeps them. A file of a language with a LineReader (Markdown,
// Python, shell, ...) goes to the Tidier when a blank or TAB ends a line or
// the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "blanktidy/tidy.h"

namespace blanktidy {

// Looks through a file for what only the Tidier trims right: in C and C++
// (above), and in a language with a LineReader (Markdown, Python, ...) any
// blank or TAB that a trim would take, at the end of a line or of the file.
class LexerNeeded {
 public:
  explicit LexerNeeded(Language language = Language::c_or_cpp) : read_(has_reader(language)) {}
  // Takes the next piece; true once the file needs the Tidier.
  bool feed(std::string_view piece);
  // At the end of the file.
  bool finish() const { return found_ || ((quote_line_ || read_) && tail_blank_); }

 private:
  // A blank or TAB before a line end, blanks, TABs and CRs between.
  bool trailing_blank(const char* data, const char* end);

  bool read_;  // a language with a LineReader
  // A line with a quote and blanks or TABs at its end, in [data, end).
  bool quote_line_cut(const char* data, const char* end);

  bool found_ = false;
  bool quote_line_ = false;  // the line so far holds a quote (or one it continues does)
  bool tail_blank_ =
      false;  // the piece so far ends in blanks, TABs, CRs, FFs and VTs, a blank or TAB among them
  bool after_r_ = false;          // the last piece ended in R
  bool after_backslash_ = false;  // ... in a backslash (or ??/) and blanks
  bool after_splice_lf_ = false;  // ... in the LF after those, and blanks
  std::uint8_t questions_ = 0;    // ... in one ? or more (up to 2)
};

class FastTrim {
 public:
  // Writes n bytes of the input, from offset at, to out: a run of blanks and
  // TABs held across pieces turns out to be followed by text. Holding only
  // the run's place keeps the memory fixed however long the run is.
  using Reread = std::function<void(std::uint64_t at, std::uint64_t n, Sink& out)>;
  FastTrim(const Rules& rules, Reread reread)
      : reread_(std::move(reread)),
        trim_(rules.trim),
        line_ends_(rules.line_ends),
        final_newline_(rules.final_newline),
        in_tail_(rules.final_newline == FinalNewline::exact) {}

  // Takes the next piece of the input; writes what is settled to out.
  void feed(std::string_view piece, Sink& out);
  // At the end of the input.
  void finish(Sink& out);

 private:
  static bool trailing(char c) { return c == ' ' || c == '\t' || c == '\r'; }
  template <bool kTrim>
  void lines(const char* data, std::size_t n, Sink& out);
  void emit(const char* data, std::size_t n, Sink& out);
  void flush(Sink& out);
  void emit_held(Sink& out);
  void emit_crs(std::uint64_t n, Sink& out);
  // A line end after `crs` CRs that stay, of the given kind; the `in_place`
  // bytes before lf are CRs that may be written as they are.
  void line_end(const char* lf, std::uint64_t crs, std::size_t in_place, LineEnds kind, Sink& out);
  // The blank lines held, before text.
  void emit_tail(const char* data, Sink& out);
  void blank_lines(const char* p, std::size_t n, Sink& out);

  Reread reread_;
  bool trim_;
  LineEnds line_ends_;
  FinalNewline final_newline_;
  std::uint64_t offset_ = 0;  // of the piece in the input
  // The blanks, TABs and CRs at the end of the text so far, not yet
  // written, how many CRs are among them and how many end them.
  std::uint64_t run_at_ = 0;
  std::uint64_t run_size_ = 0;
  std::uint64_t run_crs_ = 0;
  std::uint64_t run_trailing_crs_ = 0;
  bool ends_open_ = false;  // what was written ends in a byte other than LF
  // The first line end, for the kind of one added.
  bool kind_known_ = false;
  bool file_crlf_ = false;
  // FinalNewline::exact: the blank lines from tail_at_ to line_at_ (where
  // the current line begins) follow the last line with text.
  bool in_tail_;
  std::uint64_t tail_at_ = 0;
  std::uint64_t line_at_ = 0;
  std::uint64_t tail_crs_ = 0;  // of blank_lines(), across the blocks read again
  // A stretch of the piece to be written, grown while emits are adjacent.
  const char* pending_ = nullptr;
  std::size_t pending_size_ = 0;
};

}  // namespace blanktidy
