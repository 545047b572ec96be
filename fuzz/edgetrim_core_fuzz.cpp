// Fuzzes edgetrim's filter: the fast path against the plain loop, with the
// input cut into pieces and a tiny output buffer, and the properties every
// output has: no line ends in a blank, a second run changes nothing, and it
// equals the input with each line's trailing blanks cut off by a plain method.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "edgetrim/trim.h"
#include "fuzz_input.h"
#include "memory_stream.h"

namespace {

using testing_support::MemorySink;
using testing_support::MemorySource;

std::string trim(bool fast, bool strip_bit7, std::string_view text,
                 const std::vector<std::size_t>& cuts, std::size_t sink_size) {
  MemorySource in(text, cuts);
  MemorySink out(sink_size);
  if (fast) {
    edgetrim::trim_blanks_fast(strip_bit7, in, out);
  } else {
    edgetrim::trim_blanks(strip_bit7, in, out);
  }
  return out.str();
}

// Clears bit 7 if asked, then cuts the blanks off the end of every line.
std::string plain_trim(bool strip_bit7, std::string_view text) {
  std::string s(text);
  if (strip_bit7) {
    for (char& c : s) c = static_cast<char>(c & 0x7F);
  }
  std::string out;
  std::size_t begin = 0;
  for (;;) {
    std::size_t nl = s.find('\n', begin);
    std::string line = s.substr(begin, nl == std::string::npos ? std::string::npos : nl - begin);
    std::size_t last = line.find_last_not_of(' ');
    out += line.substr(0, last == std::string::npos ? 0 : last + 1);
    if (nl == std::string::npos) return out;
    out += '\n';
    begin = nl + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Reader r(data, size);
  // The option, given as the command-line words that choose it.
  static const char* const kWords[] = {"s", "/s", "S", "/S"};
  std::vector<const char*> argv;
  if (std::uint8_t b = r.byte(); b & 1) argv.push_back(kWords[(b >> 1) & 3]);
  bool strip_bit7 = false;
  fuzzing::check(edgetrim::check_option(argv, strip_bit7) == edgetrim::OptionCheck::ok);
  fuzzing::check(strip_bit7 == !argv.empty());

  fuzzing::Chunking chunking = fuzzing::Chunking::read(r);
  std::string_view text = r.rest();
  std::vector<std::size_t> cuts = chunking.cuts(text.size());

  std::string want = trim(false, strip_bit7, text, {}, 1 << 16);
  fuzzing::check(trim(false, strip_bit7, text, cuts, chunking.sink_size) == want);
  fuzzing::check(trim(true, strip_bit7, text, cuts, chunking.sink_size) == want);

  fuzzing::check(want.find(" \n") == std::string::npos && (want.empty() || want.back() != ' '));
  fuzzing::check(trim(true, strip_bit7, want, cuts, chunking.sink_size) == want);
  fuzzing::check(plain_trim(strip_bit7, text) == want);
  return 0;
}
