// What a file's language makes of the blanks and TABs at the end of each
// line: the one question the Tidier asks of a language that it does not
// lex itself (C and C++ go through the Lexer, lex.h).
//
// A reader takes the file's bytes in order, in any pieces, as the Tidier
// sorts them: text (any byte but blank, TAB, CR and LF), blanks, TABs and
// CRs; at each LF it answers for the blanks and TABs before it (and before
// the CR of a CR LF). Blanks inside a literal that a line end cuts (a
// triple-quoted string, a template literal, a raw string, a heredoc, a
// block scalar) are the literal's and stay; so do those that a trim would
// turn into something else (a backslash left last in a shell line). Where a
// reader cannot follow the file (a construct it does not know, a nesting
// deeper than it holds, an unclosed literal) it keeps every line end from
// there on: a blank kept where it is not content is a missed trim, one
// removed where it is changes the program. Its memory is fixed.
//
// A reader may answer that a line end waits on what follows (Markdown's
// hard line breaks do); the others never wait.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blanktidy {

class LineReader {
 public:
  enum class End : std::uint8_t {
    trim,        // the blanks and TABs go
    keep,        // they stay as they are
    hard_break,  // two blanks stay
  };
  struct Verdict {
    End end = End::trim;
    // end is what stays if the line end is kept; whether it is, settled()
    // tells later.
    bool waits = false;
  };

  // A line end waits only when what it would keep is at most this long
  // (else it keeps at once).
  static constexpr std::size_t kMaxWaiting = 64;

  virtual ~LineReader() = default;

  // The bytes of the input, in order, in any pieces: text (anything but
  // TAB, CR and LF; a single blank between two other bytes comes in it too),
  // n blanks, a TAB, a CR.
  virtual void text(const unsigned char* p, std::size_t n) = 0;
  virtual void blanks(std::uint64_t n) = 0;
  virtual void tab() = 0;
  virtual void cr() = 0;
  // At an LF: what becomes of the blanks and TABs before it (and a CR).
  virtual Verdict line_end() = 0;
  // At the end of the input: what becomes of those at the end of the last
  // line (never waits); every line end that waits is settled. keep (the end
  // is inside a literal) also leaves the end of the file as it is: no line
  // end added, no blank line removed.
  virtual End finish() = 0;

  // Whether the bytes so far end inside a literal, or inside anything else
  // whose blanks and TABs are its content (JSX text, a heredoc's body):
  // --fold and --expand copy blanks and TABs there as they are. Asked only
  // of a language that folds (languages.h); one that does not tell keeps
  // them all.
  virtual bool in_literal() const { return true; }

  // The line (from 1) from which the reader could not follow the file and
  // kept everything, or 0.
  std::uint64_t lost_from() const { return lost_from_; }

  // Whether the line ends that wait are settled, and then whether they are
  // kept (all alike); taking the answer clears it.
  bool settled() const { return settled_; }
  bool take_settled() {
    settled_ = false;
    return kept_;
  }
  // The caller can hold no more of the output: every line end that waits
  // is kept.
  virtual void give_up() {}

 protected:
  LineReader() = default;
  LineReader(const LineReader&) = default;
  LineReader& operator=(const LineReader&) = default;

  // The line ends that wait are settled.
  void settled_as(bool kept) {
    settled_ = true;
    kept_ = kept;
  }
  // Not followed from this line on (the first such line is kept).
  void lost_at(std::uint64_t line) {
    if (lost_from_ == 0) lost_from_ = line;
  }

 private:
  bool settled_ = false;
  bool kept_ = false;
  std::uint64_t lost_from_ = 0;
};

}  // namespace blanktidy
