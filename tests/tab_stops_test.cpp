/*
 * Checks how words become marked columns in the tab stop table. The parameterized cases each run
 * setup on a fresh table and compare both its verdict and the marks left behind; the plain tests
 * then look at number parsing and at columns past the table on their own.
 */
#include "blankfold/tab_stops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using blankfold::TabStops;

std::vector<int> stops_of(const TabStops& t) {
  std::vector<int> v;
  for (int c = 0; c < 256; ++c) {
    if (t.cell[c] == '\t') v.push_back(c);
  }
  return v;
}

// every(9, 8) gives 9, 17 and so on up to 249, as 257 lies outside the table.
std::vector<int> every(int first, int step) {
  std::vector<int> v;
  for (int c = first; c <= 255; c += step) v.push_back(c);
  return v;
}

struct SetupCase {
  const char* name;
  std::vector<const char*> words;
  bool accepted;
  std::vector<int> stops;  // marked afterwards, also when refused
};

class SetupTabStops : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupTabStops, FillsTable) {
  const SetupCase& c = GetParam();
  TabStops t;
  EXPECT_EQ(blankfold::setup_tab_stops(c.words, t), c.accepted);
  EXPECT_EQ(stops_of(t), c.stops);
}

const char* const k65537 = "65537";

// A single word n is an interval with stops at 1 + n, 1 + 2n and so on: 127 marks 128 and 255,
// while 255 is accepted but marks nothing, its first stop being 256. Several words are columns
// themselves, in any order, and a bad one ends the setup with the earlier marks kept. Numbers are
// reduced to signed 16 bits before the range check: 65791 becomes 255, -65528 becomes 8, and 32776
// becomes -32760 and is refused.
INSTANTIATE_TEST_SUITE_P(
    Words, SetupTabStops,
    ::testing::Values(
        SetupCase{"none", {}, true, every(9, 8)}, SetupCase{"eight", {"8"}, true, every(9, 8)},
        SetupCase{"one", {"1"}, true, every(2, 1)}, SetupCase{"max", {"255"}, true, {}},
        SetupCase{"one_stop", {"254"}, true, {255}},
        SetupCase{"two_stops", {"127"}, true, {128, 255}},
        SetupCase{"blank_sign_suffix", {" \t+8x"}, true, every(9, 8)},
        SetupCase{"zero", {"0"}, false, {}}, SetupCase{"too_big", {"256"}, false, {}},
        SetupCase{"negative", {"-8"}, false, {}}, SetupCase{"letters", {"abc"}, false, {}},
        SetupCase{"empty", {""}, false, {}}, SetupCase{"sign_only", {"-"}, false, {}},
        SetupCase{"newline_not_skipped", {"\n8"}, false, {}},
        SetupCase{"two_signs", {"+-8"}, false, {}},
        SetupCase{"wraps_to_1", {k65537}, true, every(2, 1)},
        SetupCase{"wraps_to_0", {"65536"}, false, {}},
        SetupCase{"wraps_to_255", {"65791"}, true, {}},
        SetupCase{"minus_wraps_to_positive", {"-65528"}, true, every(9, 8)},
        SetupCase{"wraps_negative", {"32776"}, false, {}},
        SetupCase{"list", {"4", "8"}, true, {4, 8}},
        SetupCase{"unsorted", {"16", "9"}, true, {9, 16}},
        SetupCase{"duplicate", {"8", "8"}, true, {8}},
        SetupCase{"stop_at_one", {"1", "9"}, true, {1, 9}},
        SetupCase{"first_failure_ends", {"8", "300", "abc", "20"}, false, {8}},
        SetupCase{"failure_after_good", {"20", "0", "30"}, false, {20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WordValue, ReducesLongWordsWithoutOverflow) {
  // 10^400 is a multiple of 65536, so 400 nines are 65535 modulo 65536: -1.
  std::string digits(400, '9');
  EXPECT_EQ(blankfold::word_value(digits.c_str()), -1);
  // The sign counts too: -65535 plus 65536 is 1.
  EXPECT_EQ(blankfold::word_value(("-" + digits).c_str()), 1);
  EXPECT_EQ(blankfold::word_value("000000000000000000000000000000008"), 8);
  EXPECT_EQ(blankfold::word_value("32767"), 32767);
  // One past the largest signed 16-bit value wraps to the smallest: 32768 - 65536.
  EXPECT_EQ(blankfold::word_value("32768"), -32768);
  EXPECT_EQ(blankfold::word_value("-32768"), -32768);
}

TEST(TabStops, NoStopBeyond255) {
  TabStops t;
  // Interval 1 marks 2 to 255, so the last column of the table is a stop and the next one asked
  // about is the first outside it.
  ASSERT_TRUE(blankfold::set_tab_interval(t, 1));
  EXPECT_TRUE(t.is_stop(255));
  EXPECT_FALSE(t.is_stop(256));
  // Columns can be far wider than the table's index range and must still get an answer.
  EXPECT_FALSE(t.is_stop(uint64_t{1} << 40));
}

}  // namespace
