// A check of what a trim of line ends did, for the fuzz targets of the
// Tidier.
#pragma once

#include <algorithm>
#include <string_view>

namespace fuzzing {

// out is text with some blanks and TABs removed from the whitespace at the
// end of lines, and nothing else changed.
inline bool only_line_ends_trimmed(std::string_view text, std::string_view out) {
  for (;;) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    std::size_t lf_out = out.find('\n');
    std::string_view got = out.substr(0, lf_out);
    std::size_t body = line.find_last_not_of(" \t\r") + 1;
    if (body > line.size()) body = 0;  // npos + 1: all of it is whitespace
    if (got.substr(0, body) != line.substr(0, body)) return false;
    std::string_view run = line.substr(body), kept = got.substr(std::min(body, got.size()));
    if (kept.find_first_not_of(" \t\r") != std::string_view::npos || kept.size() > run.size())
      return false;
    auto crs = [](std::string_view s) { return std::count(s.begin(), s.end(), '\r'); };
    if (crs(kept) != crs(run)) return false;
    if ((lf == std::string_view::npos) != (lf_out == std::string_view::npos)) return false;
    if (lf == std::string_view::npos) return true;
    text.remove_prefix(lf + 1);
    out.remove_prefix(lf_out + 1);
  }
}

}  // namespace fuzzing
