// Go read as its scanner reads it, for the Tidier: what becomes of the
// blanks and TABs at the end of each line.
//
// They are kept inside a raw string (`...`), the one literal that a line
// end may cut, and trimmed everywhere else: in code and in comments (// and
// /* */, which Go does not nest). An interpreted string or a rune that a
// line end cuts is an error the reader does not follow: from that line on
// every line end keeps its blanks, as does an unclosed raw string at the
// end of the file. Its memory is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blanktidy/languages/line_reader.h"

namespace blanktidy {

class GoReader final : public LineReader {
 public:
  void text(const unsigned char* p, std::size_t n) override;
  void blanks(std::uint64_t n) override;
  void tab() override;
  void cr() override;
  Verdict line_end() override;
  End finish() override;

 private:
  enum class State : std::uint8_t {
    code,
    slash,          // after a / in code
    line_comment,   // after //
    block_comment,  // after /*
    block_star,     // after a * in a block comment
    string,         // after "
    rune,           // after '
    escape,         // after a \ in a string or a rune
    raw,            // after `
    lost,           // not followed: every line end is kept
  };

  void step(unsigned char c);
  void lose();

  State state_ = State::code;
  State quoted_ = State::code;  // the string or rune an escape is in
  std::uint64_t line_ = 1;
};

}  // namespace blanktidy
