// The table of tab stops and the command line that fills it.
#pragma once

#include <cstdint>
#include <span>

namespace blankfold {

// One cell per column 0..255; a cell holding TAB (9) marks a stop. There is
// no stop beyond column 255.
struct TabStops {
  unsigned char cell[256] = {};

  bool is_stop(std::uint64_t column) const { return column <= 255 && cell[column] == '\t'; }
};

// The value of a command-line word: blanks and TABs skipped in front, one
// optional sign, decimal digits up to the first non-digit (none gives 0),
// reduced modulo 65536 and read as a signed 16-bit number.
std::int16_t word_value(const char* word);

// True when 1 <= n <= 255.
bool check_column(std::int16_t n);
// Marks column n; false (nothing marked) when check_column refuses n.
bool set_tab_stop(TabStops& tab_stops, std::int16_t n);
// Marks n+1, 2n+1, ... up to 255; false when check_column refuses n.
bool set_tab_interval(TabStops& tab_stops, std::int16_t n);

// No word: a stop every 8 columns. One word: that interval. Two or more: each
// word one stop column, first to last. Returns false at the first word that
// fails ("Invalid parameter"); the words after it are not looked at.
bool setup_tab_stops(std::span<const char* const> words, TabStops& tab_stops);

}  // namespace blankfold
