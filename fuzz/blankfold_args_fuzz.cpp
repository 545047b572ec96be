// Fuzzes blankfold's command line: any number of words of any bytes, checked
// against a second, deliberately different reading of the same rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "blankfold/tab_stops.h"
#include "fuzz_input.h"

namespace {

// The value of a word in 16-bit wrap-around arithmetic.
std::int16_t plain_value(const std::string& w) {
  std::size_t i = w.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = w[i] == '-';
  if (w[i] == '-' || w[i] == '+') ++i;
  std::uint16_t v = 0;
  for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i) {
    v = static_cast<std::uint16_t>(v * 10u + static_cast<unsigned>(w[i] - '0'));
  }
  if (negative) v = static_cast<std::uint16_t>(0u - v);
  return static_cast<std::int16_t>(v);  // modular since C++20
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Reader r(data, size);
  std::vector<std::string> words;
  for (int n = r.byte() % 8; n != 0; --n) words.push_back(r.word());
  std::vector<const char*> argv = fuzzing::c_strings(words);

  for (const std::string& w : words)
    fuzzing::check(blankfold::word_value(w.c_str()) == plain_value(w));

  // Which columns are stops, and whether the words are accepted.
  bool want_stop[256] = {};
  bool want_ok = true;
  if (words.size() <= 1) {
    int n = words.empty() ? 8 : plain_value(words[0]);
    want_ok = n >= 1 && n <= 255;
    for (int column = 2; want_ok && column <= 255; ++column)
      want_stop[column] = (column - 1) % n == 0;
  } else {
    for (const std::string& w : words) {
      int n = plain_value(w);
      if (n < 1 || n > 255) {
        want_ok = false;
        break;
      }
      want_stop[n] = true;
    }
  }

  blankfold::TabStops stops;
  fuzzing::check(blankfold::setup_tab_stops(argv, stops) == want_ok);
  if (want_ok) {
    for (int column = 0; column <= 255; ++column) {
      fuzzing::check(stops.is_stop(static_cast<std::uint64_t>(column)) == want_stop[column]);
      fuzzing::check(stops.cell[column] == (want_stop[column] ? '\t' : 0));
    }
    for (std::uint64_t column = 256; column < 1024; ++column)
      fuzzing::check(!stops.is_stop(column));
  }
  return 0;
}
