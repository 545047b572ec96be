// Fuzzes the reader of git's index: a byte choosing the object format, the
// length of the index (two bytes), the index, then the shared index that its
// link extension names, if any. Nothing may crash or read out of bounds, and
// what is read comes sorted.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "blanktidy/git_index.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Reader reader(data, size);
  std::size_t name_size = (reader.byte() & 1) != 0 ? 32 : 20;
  std::size_t length = reader.u16();
  std::string_view rest = reader.rest();
  std::string_view index = rest.substr(0, std::min(length, rest.size()));
  std::string_view shared = rest.substr(index.size());
  std::vector<std::string> paths;
  std::string why;
  bool read = blanktidy::read_index(
      index, name_size, [&](const std::string&) { return std::optional<std::string>(shared); },
      paths, why);
  fuzzing::check(read ? why.empty() && std::is_sorted(paths.begin(), paths.end()) : !why.empty());
  return 0;
}
