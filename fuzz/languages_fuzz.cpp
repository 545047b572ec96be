// Fuzzes the Tidier with each language's LineReader (Markdown, Python,
// shell, ...): random bytes, rules for the trim, the line ends and the final
// line end, a fold or expand, handed over in random pieces. The output must
// not depend on the pieces, tidying twice must change nothing, with line
// ends and the final line end kept a trim removes nothing but blanks and
// TABs at line ends, and expanding a folded text gives the expanded text
// with its line ends as they came (so no literal's blanks were folded).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "line_end_check.h"
#include "tidy_support.h"

namespace {

using blanktidy::Language;

std::string tidy(const blanktidy::Rules& rules, std::string_view text,
                 const std::vector<std::size_t>& cuts) {
  testing_support::Tidied out = testing_support::tidy_pieces(rules, text, cuts);
  fuzzing::check(!out.literal_fault);
  return out.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Reader r(data, size);
  // The language by its enumerator; one without a reader reads as Markdown.
  auto language = static_cast<Language>(r.byte() % (static_cast<int>(Language::makefile) + 1));
  blanktidy::Rules rules;
  rules.language = blanktidy::has_reader(language) ? language : Language::markdown;
  std::uint8_t ends = r.byte();
  rules.final_newline = static_cast<blanktidy::FinalNewline>(ends % 3);
  rules.line_ends = static_cast<blanktidy::LineEnds>(ends / 3 % 3);
  rules.mode = static_cast<blanktidy::Mode>(ends / 9 % 3);
  rules.stops.interval = ends / 27 % 2 == 0 ? 8 : 4;
  fuzzing::Chunking chunking = fuzzing::Chunking::read(r);
  std::string_view text = r.rest();

  std::string whole = tidy(rules, text, {});
  fuzzing::check(tidy(rules, text, chunking.cuts(text.size())) == whole);
  fuzzing::check(tidy(rules, whole, {}) == whole);
  if (rules.line_ends == blanktidy::LineEnds::keep &&
      rules.final_newline == blanktidy::FinalNewline::keep &&
      !blanktidy::refolds(rules.language, rules.mode, rules.stops)) {
    fuzzing::check(fuzzing::only_line_ends_trimmed(text, whole));
  }
  // (Line ends converted may change what a language reads: a shell's
  // here-document delimiter with a CR after it is none.)
  if (rules.mode == blanktidy::Mode::fold && rules.line_ends == blanktidy::LineEnds::keep) {
    blanktidy::Rules expand = rules;
    expand.mode = blanktidy::Mode::expand;
    fuzzing::check(tidy(expand, whole, {}) == tidy(expand, text, {}));
  }
  return 0;
}
