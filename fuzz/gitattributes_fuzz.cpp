// Fuzzes the .gitattributes reader: a path (a word), then the text of a
// top-level .gitattributes. Nothing may crash or take unbounded memory or
// time; what comes back is sorted by name, each name once and valid, none
// unspecified; a comment line at the end changes nothing; and a last line `* NAME`
// gives NAME set whatever came before (a later line wins), the attributes
// of the others as they were unless NAME is a macro of the text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "blanktidy/gitattributes.h"
#include "fuzz_input.h"

namespace {

bool valid_name(const std::string& name) {
  if (name.empty() || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Reader reader(data, size);
  std::string path = reader.word();
  if (path.empty()) path = "a/b.c";
  const std::string text(reader.rest());
  using blanktidy::detail::attributes_from_text;
  const blanktidy::Attributes found = attributes_from_text(text, path);
  for (std::size_t i = 0; i < found.list.size(); ++i) {
    const auto& [name, value] = found.list[i];
    fuzzing::check(valid_name(name));
    fuzzing::check(value.state != blanktidy::AttributeValue::State::unspecified);
    fuzzing::check(i == 0 || found.list[i - 1].first < name);
  }
  fuzzing::check(attributes_from_text(text + "\n# a comment\n", path).list == found.list);

  const blanktidy::Attributes last = attributes_from_text(text + "\n* zz-fuzz\n", path);
  fuzzing::check(last.is_set("zz-fuzz"));
  if (text.find("zz-fuzz") == std::string::npos) {
    blanktidy::Attributes without = last;
    std::erase_if(without.list, [](const auto& a) { return a.first == "zz-fuzz"; });
    fuzzing::check(without.list == found.list);
  }
  return 0;
}
