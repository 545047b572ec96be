// The Tidier fed a text whole, byte by byte and in random pieces, for the
// tests' tables of cases: each way must give the same output and no literal
// fault.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tidy_support.h"

namespace testing_support {

// Tidies text handed over in pieces of the given sizes (the last one repeats).
inline std::string tidy_sized(const blanktidy::Rules& rules, std::string_view text,
                              const std::vector<std::size_t>& sizes) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0, pos = 0; !sizes.empty(); ++i) {
    pos += sizes[std::min(i, sizes.size() - 1)];
    if (pos >= text.size()) break;
    cuts.push_back(pos);
  }
  Tidied out = tidy_pieces(rules, text, cuts);
  EXPECT_FALSE(out.literal_fault);
  return out.text;
}

// Whole, 1-byte pieces and random pieces must agree.
inline std::string tidy_all_ways(const blanktidy::Rules& rules, std::string_view text) {
  std::string whole = tidy_sized(rules, text, {});
  EXPECT_EQ(tidy_sized(rules, text, {1}), whole);
  std::mt19937 rng(42);
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 64; ++i) sizes.push_back(rng() % 7 + 1);
  EXPECT_EQ(tidy_sized(rules, text, sizes), whole);
  return whole;
}

// A language reader's table of cases: each input, tidied all ways, gives
// what it should, and tidying that again changes nothing.
struct ReaderCase {
  const char* name;
  std::string in;
  std::string want;
};

inline void check_reader_table(blanktidy::Language language, const std::vector<ReaderCase>& cases) {
  const blanktidy::Rules rules{blanktidy::Mode::trim, {}, false, language};
  for (const ReaderCase& c : cases) {
    std::string out = tidy_all_ways(rules, c.in);
    EXPECT_EQ(out, c.want) << c.name;
    EXPECT_EQ(tidy_sized(rules, out, {}), out) << c.name << ", again";
  }
}

}  // namespace testing_support
