/*
 * Turns command-line words into marks in the table of stops: each word is parsed to a wrapped
 * 16-bit number, range-checked, then marked as one column or repeated as an interval.
 */
#include "blankfold/tab_stops.h"

namespace blankfold {

std::int16_t word_value(const char* word) {
  while (*word == ' ' || *word == '\t') ++word;
  bool negative = *word == '-';
  if (*word == '-' || *word == '+') ++word;
  std::uint32_t value = 0;  // kept modulo 65536 at every step
  for (; *word >= '0' && *word <= '9'; ++word) value = (value * 10 + (*word - '0')) & 0xFFFF;
  if (negative) value = (0x10000 - value) & 0xFFFF;
  // 40000 becomes -25536, which check_column refuses, but 65544 has already wrapped to 8 and
  // passes.
  return static_cast<std::int16_t>(value >= 0x8000 ? static_cast<int>(value) - 0x10000
                                                   : static_cast<int>(value));
}

bool check_column(std::int16_t n) {
  return n >= 1 && n <= 255;
}

bool set_tab_stop(TabStops& tab_stops, std::int16_t n) {
  if (!check_column(n)) return false;
  tab_stops.cell[n] = '\t';
  return true;
}

bool set_tab_interval(TabStops& tab_stops, std::int16_t n) {
  if (!check_column(n)) return false;
  // Interval 8 marks 9, 17 and so on to 249; 255 is accepted yet marks nothing, since 256 is past
  // the table.
  for (int column = n + 1; column <= 255; column += n) tab_stops.cell[column] = '\t';
  return true;
}

bool setup_tab_stops(std::span<const char* const> words, TabStops& tab_stops) {
  if (words.empty()) return set_tab_interval(tab_stops, 8);
  if (words.size() == 1) return set_tab_interval(tab_stops, word_value(words[0]));
  for (const char* word : words) {
    // Stops marked by earlier words stay in the table on failure.
    if (!set_tab_stop(tab_stops, word_value(word))) return false;
  }
  return true;
}

}  // namespace blankfold
