/*
 * Checks only the bytes before each LF, carrying the last two bytes between pieces so that a split
 * line end is still judged.
 */
#include "blanktidy/trimmed.h"

#include <cstring>

namespace blanktidy {

bool plain_trim(const Rules& rules) {
  return rules.mode == Mode::trim && !rules.strip_bit7 && rules.language != Language::markdown;
}

bool TrimmedScan::feed(std::string_view piece) {
  if (!clean_ || piece.empty()) return clean_;
  const char* data = piece.data();
  std::size_t n = piece.size();
  // The byte at i counted back from a position, across the piece boundary.
  auto at = [&](std::size_t pos, std::size_t back) {
    if (pos >= back) return data[pos - back];
    // At pos 0, back 2 gives before_last_; at pos 1 it gives last_.
    return back - pos == 1 ? last_ : before_last_;
  };
  for (const char* lf = static_cast<const char*>(std::memchr(data, '\n', n)); lf != nullptr;
       lf = static_cast<const char*>(std::memchr(lf + 1, '\n', n - (lf + 1 - data)))) {
    std::size_t pos = static_cast<std::size_t>(lf - data);
    char before = at(pos, 1);
    if (blank(before) || (before == '\r' && blank(at(pos, 2)))) return clean_ = false;
  }
  // Must precede the update of last_: a one-byte piece shifts the old last_ into before_last_.
  before_last_ = n >= 2 ? data[n - 2] : last_;
  last_ = data[n - 1];
  return true;
}

}  // namespace blanktidy
