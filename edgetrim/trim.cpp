/*
 * Reads the option words and filters the bytes in one pass. Blanks are only counted. The next
 * other byte decides whether they are written out or dropped, so no line is held in memory.
 */
#include "edgetrim/trim.h"

#include <cstdint>

namespace edgetrim {
namespace {

// Only A..Z fold; every other byte stands for itself (no locale).
unsigned char fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

bool same_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

OptionCheck check_option(std::span<const char* const> words, bool& strip_bit7) {
  strip_bit7 = false;
  if (words.empty()) return OptionCheck::ok;
  if (words.size() > 1) return OptionCheck::too_many_arguments;
  if (!same_ignoring_case(words[0], "s") && !same_ignoring_case(words[0], "/s")) {
    return OptionCheck::invalid_option;
  }
  strip_bit7 = true;
  return OptionCheck::ok;
}

void trim_blanks(bool strip_bit7, common::ByteSource& in, common::ByteSink& out) {
  std::uint64_t pending_blanks = 0;  // counted, never stored
  for (int c; (c = in.get()) != common::kEof;) {
    // Must come before the tests below: 0xA0 becomes a blank and 0x8A a line feed.
    if (strip_bit7) c &= 0x7F;
    if (c == ' ') {
      ++pending_blanks;
      continue;
    }
    // For "a  b" the two blanks go out before b; before a line feed the count is dropped.
    if (c != '\n') out.fill(' ', pending_blanks);
    pending_blanks = 0;
    out.put(static_cast<unsigned char>(c));
  }
}

}  // namespace edgetrim
