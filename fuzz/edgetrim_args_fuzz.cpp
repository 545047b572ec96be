// Fuzzes edgetrim's command line: any number of words of any bytes, checked
// against a second, deliberately different reading of the same rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "edgetrim/trim.h"
#include "fuzz_input.h"

namespace {

bool is_letter_s(char c) {
  return c == 's' || c == 'S';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Reader r(data, size);
  std::vector<std::string> words;
  for (int n = r.byte() % 5; n != 0; --n) words.push_back(r.word());
  std::vector<const char*> argv = fuzzing::c_strings(words);

  edgetrim::OptionCheck want = edgetrim::OptionCheck::ok;
  bool want_strip = false;
  if (words.size() > 1) {
    want = edgetrim::OptionCheck::too_many_arguments;
  } else if (words.size() == 1) {
    const std::string& w = words[0];
    want_strip =
        (w.size() == 1 && is_letter_s(w[0])) || (w.size() == 2 && w[0] == '/' && is_letter_s(w[1]));
    if (!want_strip) want = edgetrim::OptionCheck::invalid_option;
  }

  bool strip_bit7 = true;
  edgetrim::OptionCheck got = edgetrim::check_option(argv, strip_bit7);
  fuzzing::check(got == want);
  if (got == edgetrim::OptionCheck::ok) fuzzing::check(strip_bit7 == want_strip);
  return 0;
}
