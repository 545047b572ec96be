// Fuzzes blankfold's filter: the fast path against the plain loop, with the
// input cut into pieces and a tiny output buffer, and the properties every
// output has: expanding its TABs with the same stops gives the input back,
// it is never longer than the input, and a TAB ends the output where the
// input before it ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "blankfold/compress.h"
#include "blankfold/tab_stops.h"
#include "fuzz_input.h"
#include "memory_stream.h"

namespace {

using blankfold::CompressEnd;
using blankfold::TabStops;
using testing_support::MemorySink;
using testing_support::MemorySource;

struct Result {
  std::string out;
  CompressEnd end;
};

Result fold(bool fast, const TabStops& stops, std::string_view text,
            const std::vector<std::size_t>& cuts, std::size_t sink_size) {
  MemorySource in(text, cuts);
  MemorySink out(sink_size);
  CompressEnd end =
      fast ? blankfold::compress_blanks_fast(stops, in, out) : blankfold::compress_blanks(stops, in, out);
  return {out.str(), end};
}

// Replaces each TAB by the blanks up to the next stop to its right.
std::string expand(const TabStops& stops, std::string_view text) {
  std::string out;
  std::uint64_t column = 1;
  for (char c : text) {
    if (c == '\t') {
      std::uint64_t stop = column + 1;
      while (stop <= 255 && !stops.is_stop(stop)) ++stop;
      if (stop > 255) std::abort();  // a TAB with no stop after it
      out.append(stop - column, ' ');
      column = stop;
      continue;
    }
    out.push_back(c);
    column = c == '\n' ? 1 : column + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Reader r(data, size);
  // The stop set, given as the command-line words that choose it.
  std::vector<std::string> words;
  std::uint8_t mode = r.byte() % 3;
  if (mode == 1) words.push_back(std::to_string(r.byte() % 255 + 1));
  if (mode == 2) {
    for (int n = r.byte() % 6 + 2; n != 0; --n) words.push_back(std::to_string(r.byte() % 255 + 1));
  }
  std::vector<const char*> argv = fuzzing::c_strings(words);
  TabStops stops;
  fuzzing::check(blankfold::setup_tab_stops(argv, stops));

  fuzzing::Chunking chunking = fuzzing::Chunking::read(r);
  std::string_view text = r.rest();
  std::vector<std::size_t> cuts = chunking.cuts(text.size());

  Result want = fold(false, stops, text, {}, 1 << 16);
  Result plain = fold(false, stops, text, cuts, chunking.sink_size);
  Result fast = fold(true, stops, text, cuts, chunking.sink_size);
  fuzzing::check(plain.out == want.out && plain.end == want.end);
  fuzzing::check(fast.out == want.out && fast.end == want.end);

  std::size_t tab = text.find('\t');
  if (tab == std::string_view::npos) {
    fuzzing::check(want.end == CompressEnd::end_of_input);
    fuzzing::check(want.out.size() <= text.size());
    fuzzing::check(expand(stops, want.out) == text);
  } else {
    fuzzing::check(want.end == CompressEnd::tab_encountered);
    Result before = fold(false, stops, text.substr(0, tab), {}, 1 << 16);
    fuzzing::check(before.end == CompressEnd::end_of_input && before.out == want.out);
  }
  return 0;
}
