// The text rules of blanktidy, on a stream of bytes.
//
// A Tidier takes a file's bytes in pieces of any size and writes the tidied
// bytes to a sink; the pieces do not change the result. Its memory does not
// grow with the size of a file or the length of a line: runs of blanks that
// fold are held as counts. Only a run held exactly (one that does not fold:
// in trim mode, in a literal, past the last listed stop) is kept in a
// compact copy until the byte after it: one byte or more for each stretch
// of blanks, TABs or CRs in it, so no more bytes than the run has, and a
// few for a long stretch of one byte. Past 64 KiB of it (a run of 64 Ki
// stretches or more: " \t \t..." without end) the copy goes on in a
// temporary file that no name refers to, in the directory of tmpfile(3),
// so that the result stays exact. The self-check's queue holds the
// literals of at most one 4 KiB slice of input.
//
// A line end is an LF, or CR LF; a CR before anything else is no line end
// and stays as it is. Unless trim is off, every file is trimmed: blanks and
// TABs before each line end and at the end of the file are removed; CRs
// among them stay ("a \r \n" gives "a\r\n"). In a language with a
// LineReader (languages.h: Markdown, Python, shell, ...) the reader tells
// what becomes of each line end: kept where it is content (in a literal
// that the line end cuts), two blanks where they make a Markdown hard line
// break; a line end that waits on the next line holds the output after it
// in the output buffer until it is settled. C and C++ sources are lexed in every mode, so that the
// trim never touches a raw string, nor the blanks after a CR that ends a line
// splice.
//
// With Mode::fold and Mode::expand the whitespace outside literals (in code
// and comments) is refolded or expanded; literals (strings, characters, raw
// strings, header names) are copied byte for byte, and the Tidier checks
// that the literals of its own output, lexed again, are those of its input
// (with the rules for line ends below too). With trim off the runs at line
// ends fold or expand as any other.
//
// With indent_only a fold or expand changes the indentation of a line
// alone: the blanks and TABs it begins with, up to its first other byte (a
// CR too). Nothing after that byte changes but the trim at the line end, so
// a TAB or a run of blanks inside a line stays as it is. A line that begins
// inside a literal or a raw string has no indentation here; one that begins
// inside a block comment has.
//
// Line ends are converted after the trim, on what it left: with
// LineEnds::lf the CRs right before an LF go (so "a \r \n" and "a\r\r\n"
// give "a\n": a CR left there would make a CR LF again, and a second run
// would change the file), with LineEnds::crlf an LF without a CR before it
// gets one. In C and C++, CRs before an LF that begin with one ending a line
// splice ("\\\r\r\n", a splice and an empty line) stay with LineEnds::lf:
// without them the splice would join the next line.
//
// FinalNewline::add ends a file that has text (a byte left by the trim) and
// does not end in an LF with a line end. FinalNewline::exact also removes the
// lines at the end that hold nothing but blanks, TABs and CRs, so a file of
// only those and line ends becomes empty; the last line with text keeps its
// line end. The end of a file is trimmed before a line end is added (a
// Markdown hard break at the very end goes, code stays). A line end added is of the
// file's own kind: that of LineEnds, else that of its first line end after
// the trim (outside raw strings), else LF. The blank lines at the end are
// held as the exact run is (above), so that they come out as they were when
// text follows. Where a language's reader ends inside a literal (it keeps
// the last line end's blanks at the end: a YAML |+ scalar, a here-document
// without its delimiter, Markdown code) the end is left alone too, as it is
// in C and C++. In C and C++ the end of a file is left alone (nothing added,
// no line removed) when it is inside a raw string, a literal or a block
// comment, or after a backslash that may begin a line splice; the line after
// a line that ends in a backslash counts as text (removing it would leave the
// file ending in a splice). Inside a raw string nothing changes: its blanks,
// CRs and LFs are its own.
//
// Columns count bytes: every byte is one column, but a TAB moves to the next
// stop, and LF and CR go back to column 1. A TAB past the last listed stop
// stays a TAB in both modes and counts one column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "blanktidy/languages/languages.h"

namespace blanktidy {

enum class Mode { trim, fold, expand };

// Tab stops: every `interval` columns (stops at 1 + interval, 1 + 2 * interval,
// ..., without end; 0 counts as 1), or, when `columns` is not empty, exactly
// those columns (counted from 1; sorted by the Tidier; no stop past the last).
struct Stops {
  std::uint64_t interval = 8;
  std::vector<std::uint64_t> columns;
};

// Whether --fold or --expand (mode) with these stops changes a file of the
// language outside its literals (languages.h); else it is trimmed only.
inline bool refolds(Language language, Mode mode, const Stops& stops) {
  switch (refold_of(language)) {
    case Refold::both:
      return mode != Mode::trim;
    case Refold::expand_by_8:
      return mode == Mode::expand && stops.columns.empty() && stops.interval == 8;
    case Refold::none:
      break;
  }
  return false;
}

enum class LineEnds { keep, lf, crlf };
enum class FinalNewline { keep, add /* one added where missing */, exact /* --final-newline */ };

struct Rules {
  Mode mode = Mode::trim;
  Stops stops;
  bool strip_bit7 = false;
  Language language = Language::other;
  bool trim = true;  // false: blanks at line ends stay
  FinalNewline final_newline = FinalNewline::keep;
  LineEnds line_ends = LineEnds::keep;
  bool indent_only = false;  // fold or expand the indentation of each line alone
};

class Sink {
 public:
  virtual void write(const char* data, std::size_t n) = 0;

 protected:
  ~Sink() = default;
};

// Where the literals of the output first differ from those of the input.
struct LiteralFault {
  std::uint64_t line = 0;    // from 1, in the input
  std::uint64_t column = 0;  // from 1, in bytes
};

// How the Tidier lexes: skipping ahead between tokens where the bytes
// cannot matter, or every byte stepped (the plain lexer, which the tests hold
// the other to).
enum class Lexing { skip_ahead, bytes };

class Tidier {
 public:
  explicit Tidier(const Rules& rules, Lexing lexing = Lexing::skip_ahead);
  ~Tidier();
  Tidier(const Tidier&) = delete;
  Tidier& operator=(const Tidier&) = delete;

  // Takes the next piece of the file; writes what is settled to out, in
  // writes of up to 64 KiB (at least one a call when there is output).
  void feed(std::string_view piece, Sink& out);
  // At the end of the file: writes what is still held.
  void finish(Sink& out);
  // After finish(): set when the literals of the output are not those of the
  // input (a fault of this program); the caller then leaves the file alone.
  // Checked for C and C++ sources in Mode::fold and Mode::expand, and where
  // line ends are converted or added (the trim alone keeps literals by
  // construction); null otherwise.
  const LiteralFault* literal_fault() const;
  // After finish(): the errno of a temporary file for a long run that could
  // not be made, written or read (the output is then not the file's: the
  // caller leaves the file alone); 0 otherwise.
  int spill_error() const;
  // After finish(): the line (from 1) from which the language's reader
  // could not follow the file and kept every line end, or 0.
  std::uint64_t unread_from() const;
  // The bytes of memory that hold the exact copies of the run and of the
  // blank lines at the end (for the tests).
  std::size_t held_memory() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace blanktidy
