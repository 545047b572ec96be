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

// out is text with some blanks and TABs removed from the whitespace at the
// end of lines, and nothing else changed.
bool only_line_ends_trimmed(std::string_view text, std::string_view out) {
  for (;;) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    std::size_t lf_out = out.find('\n');
    std::string_view got = out.substr(0, lf_out);
    std::size_t body = line.find_last_not_of(" \t\r") + 1;
    if (body > line.size()) body = 0;  // npos + 1: all of it is whitespace
    if (got.substr(0, body) != line.substr(0, body)) return false;
    std::string_view run = line.substr(body), kept = got.substr(std::min(body, got.size()));
    if (kept.find_first_not_of(" \t\r") != std::string_view::npos || kept.size() > run.size())
      return false;
    auto crs = [](std::string_view s) { return std::count(s.begin(), s.end(), '\r'); };
    if (crs(kept) != crs(run)) return false;
    if ((lf == std::string_view::npos) != (lf_out == std::string_view::npos)) return false;
    if (lf == std::string_view::npos) return true;
    text.remove_prefix(lf + 1);
    out.remove_prefix(lf_out + 1);
  }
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
    fuzzing::check(only_line_ends_trimmed(text, whole));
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
