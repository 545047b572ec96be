// Fuzzes blanktidy's Tidier: random rules and bytes, handed over in random
// pieces (with the rules for line ends and the final line end too, and the
// indentation alone). The
// output must not depend on the pieces, the self-check must stay
// quiet, tidying twice must change nothing, expanding a folded C source must
// give the expanded source (every line's columns), trimming a C source
// must keep its literals, and the lexer's skip-ahead path must give what
// the plain lexer gives (the same output, the same literals). Trimming
// Markdown removes nothing but blanks and TABs at line ends.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "line_end_check.h"
#include "tidy_support.h"

namespace {

using blanktidy::Language;
using blanktidy::Mode;
using blanktidy::Rules;

std::string tidy(const Rules& rules, std::string_view text, const std::vector<std::size_t>& cuts) {
  testing_support::Tidied out = testing_support::tidy_pieces(rules, text, cuts);
  fuzzing::check(!out.literal_fault);
  return out.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Reader r(data, size);
  std::uint8_t b = r.byte();
  Rules rules;
  rules.mode = static_cast<Mode>(b % 3);
  rules.language = static_cast<Language>(b / 3 % 5);
  rules.strip_bit7 = (b & 0x80) != 0;
  // The rest of the byte: the rules for line ends, the final line end, trim off.
  int ends = (b & 0x7F) / 9;
  rules.final_newline = static_cast<blanktidy::FinalNewline>(ends % 3);
  rules.line_ends = static_cast<blanktidy::LineEnds>(ends / 3 % 3);
  rules.trim = ends < 12;
  std::uint8_t stops = r.byte();
  rules.stops.interval = stops % 16 + 1;
  if (stops & 0x80) {
    for (int n = stops >> 4 & 7; n != 0; --n) rules.stops.columns.push_back(r.byte() % 40 + 1);
    if (rules.stops.columns.empty()) rules.stops.columns.push_back(9);
  }
  rules.indent_only = (stops & 0xC0) == 0x40;
  fuzzing::Chunking chunking = fuzzing::Chunking::read(r);
  std::string_view text = r.rest();

  std::string whole = tidy(rules, text, {});
  std::vector<std::size_t> cuts = chunking.cuts(text.size());
  fuzzing::check(tidy(rules, text, cuts) == whole);
  testing_support::Tidied plain =
      testing_support::tidy_pieces(rules, text, cuts, blanktidy::Lexing::bytes);
  fuzzing::check(plain.text == whole && !plain.literal_fault);
  fuzzing::check(tidy(rules, whole, {}) == whole);

  if (rules.language == Language::markdown && rules.trim && !rules.strip_bit7 &&
      rules.line_ends == blanktidy::LineEnds::keep &&
      rules.final_newline == blanktidy::FinalNewline::keep) {
    fuzzing::check(fuzzing::only_line_ends_trimmed(text, whole));
  }

  if (blanktidy::lexed(rules.language)) {
    for (blanktidy::Dialect d :
         {blanktidy::Dialect::c, blanktidy::Dialect::cpp, blanktidy::Dialect::either}) {
      fuzzing::check(testing_support::literal_hashes(text, d, true) ==
                     testing_support::literal_hashes(text, d, false));
    }
    Rules expand = rules;
    expand.mode = Mode::expand;
    std::string expanded = rules.mode == Mode::expand ? whole : tidy(expand, text, {});
    fuzzing::check(tidy(expand, whole, {}) == expanded);
    if (rules.mode == Mode::trim && !rules.strip_bit7) {
      // The literals of the main reading (C++ for a file that may be either).
      blanktidy::Dialect dialect =
          rules.language == Language::c ? blanktidy::Dialect::c : blanktidy::Dialect::cpp;
      fuzzing::check(testing_support::literal_hashes(whole, dialect) ==
                     testing_support::literal_hashes(text, dialect));
    }
  }
  return 0;
}
