// Fuzzes the Tidier with each language's LineReader (Markdown, Python,
// shell, ...): random bytes, rules for the trim, the line ends and the final
// line end, handed over in random pieces. The output must not depend on the
// pieces, tidying twice must change nothing, and with line ends and the
// final line end kept a trim removes nothing but blanks and TABs at line
// ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "line_end_check.h"
#include "tidy_support.h"

namespace {

using blanktidy::Language;

// The languages that have a reader, in the order of their enumerators.
std::vector<Language> read_languages() {
  std::vector<Language> out;
  for (int l = 0; l <= static_cast<int>(Language::makefile); ++l) {
    if (blanktidy::has_reader(static_cast<Language>(l))) out.push_back(static_cast<Language>(l));
  }
  return out;
}

std::string tidy(const blanktidy::Rules& rules, std::string_view text,
                 const std::vector<std::size_t>& cuts) {
  testing_support::Tidied out = testing_support::tidy_pieces(rules, text, cuts);
  fuzzing::check(!out.literal_fault);
  return out.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Language> languages = read_languages();
  fuzzing::Reader r(data, size);
  std::uint8_t b = r.byte();
  blanktidy::Rules rules;
  rules.language = languages[b % languages.size()];
  std::uint8_t ends = r.byte();
  rules.final_newline = static_cast<blanktidy::FinalNewline>(ends % 3);
  rules.line_ends = static_cast<blanktidy::LineEnds>(ends / 3 % 3);
  fuzzing::Chunking chunking = fuzzing::Chunking::read(r);
  std::string_view text = r.rest();

  std::string whole = tidy(rules, text, {});
  fuzzing::check(tidy(rules, text, chunking.cuts(text.size())) == whole);
  fuzzing::check(tidy(rules, whole, {}) == whole);
  if (rules.line_ends == blanktidy::LineEnds::keep &&
      rules.final_newline == blanktidy::FinalNewline::keep) {
    fuzzing::check(fuzzing::only_line_ends_trimmed(text, whole));
  }
  return 0;
}
