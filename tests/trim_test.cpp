/*
 * Checks two functions, the blank trimmer and the option check, through tables of named cases.
 * Trimming cases go through a helper that feeds a string from memory, optionally split at given
 * offsets, and returns what the sink collected. Blanks are expected to vanish before a line feed
 * or the end of input and to stay before other bytes, with bit 7 cleared first when that mode is
 * on. Option cases compare the returned status, and the flag only on success.
 */
#include "edgetrim/trim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_stream.h"

namespace {

using edgetrim::OptionCheck;
using testing_support::MemorySink;
using testing_support::MemorySource;

std::string trim(const std::string& in, bool strip_bit7, std::vector<std::size_t> cuts = {}) {
  MemorySource src(in, std::move(cuts));
  MemorySink sink;
  edgetrim::trim_blanks(strip_bit7, src, sink);
  return sink.str();
}

struct TrimCase {
  // Becomes the test name suffix, so it must be unique in its table and hold only letters, digits
  // and underscores.
  const char* name;
  bool strip_bit7;
  // A std::string, not a char pointer, so that a case can hold NUL bytes.
  std::string in;
  std::string out;
};

class TrimBlanks : public ::testing::TestWithParam<TrimCase> {};

// Each case also runs cut at every position, so that a pending count
// crossing a refill is covered.
TEST_P(TrimBlanks, Output) {
  const TrimCase& c = GetParam();
  EXPECT_EQ(trim(c.in, c.strip_bit7), c.out);
  // Both pieces are non-empty at each cut, so texts of zero or one byte get only the uncut run
  // above.
  for (std::size_t i = 1; i < c.in.size(); ++i) {
    EXPECT_EQ(trim(c.in, c.strip_bit7, {i}), c.out) << "cut at " << i;
  }
}

using namespace std::string_literals;

// Literals containing \0 need the s suffix, or the string would end at the NUL. A hex escape takes
// in every hex digit after it, so "\xa0" and "b" are separate literals. With bit 7 cleared, 0x80,
// 0xc1 and 0xff become 0x00, 0x41 (A) and 0x7f.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimBlanks,
    ::testing::Values(TrimCase{"empty", false, "", ""}, TrimCase{"only_blanks", false, "    ", ""},
                      TrimCase{"before_lf", false, "ab  \n", "ab\n"},
                      TrimCase{"blank_line", false, "   \n\n", "\n\n"},
                      TrimCase{"leading_interior_kept", false, "  a   b\n", "  a   b\n"},
                      TrimCase{"before_end", false, "ab  ", "ab"},
                      TrimCase{"tab_releases", false, "a \t \n", "a \t\n"},
                      TrimCase{"cr_releases", false, "a  \r  \n", "a  \r\n"},
                      TrimCase{"nul_releases", false, "a \0 \n"s, "a \0\n"s},
                      TrimCase{"high_byte_releases", false, "a  \xa0\n", "a  \xa0\n"},
                      TrimCase{"byte_255_ordinary", false, "\xff \xff ", "\xff \xff"},
                      TrimCase{"byte_26_ordinary", false, "a \x1a \n", "a \x1a\n"},
                      TrimCase{"s_160_is_blank", true, "a  \xa0\n", "a\n"},
                      TrimCase{"s_160_interior", true,
                               "a\xa0"
                               "b",
                               "a b"},
                      TrimCase{"s_138_is_lf", true,
                               "a  \x8a"
                               "b",
                               "a\nb"},
                      TrimCase{"s_128_193_255", true, "\x80\xc1\xff", "\0A\x7f"s},
                      TrimCase{"s_seven_bit_unchanged", true, "ab c\n", "ab c\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// More blanks than a 16-bit count holds, before a letter: all are written.
TEST(TrimBlanks, LongRunWrittenInFull) {
  // A 16-bit count would wrap to 70000 - 65536 = 4464 and lose blanks.
  std::string run(70000, ' ');
  // Cuts fall after the first blank, on both sides of the 16-bit limit, and before the last blank.
  for (std::size_t cut : {1, 65535, 65536, 69999}) {
    EXPECT_EQ(trim(run + "x", false, {cut}), run + "x");
    EXPECT_EQ(trim(run + "\n", false, {cut}), "\n");
  }
}

struct OptionCase {
  const char* name;
  std::vector<const char*> words;
  OptionCheck result;
  // Compared only when result is ok; in other rows it just sets the starting value.
  bool strip_bit7;
};

class CheckOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CheckOption, Result) {
  const OptionCase& c = GetParam();
  // Starts as the opposite of the expected value, so an ok result passes only if check_option
  // stores the flag, even for false with no words.
  bool strip_bit7 = !c.strip_bit7;
  EXPECT_EQ(edgetrim::check_option(c.words, strip_bit7), c.result);
  if (c.result == OptionCheck::ok) {
    EXPECT_EQ(strip_bit7, c.strip_bit7);
  }
}

// The two_bad row fixes the precedence: too many words is reported ahead of an invalid word.
INSTANTIATE_TEST_SUITE_P(
    Words, CheckOption,
    ::testing::Values(OptionCase{"none", {}, OptionCheck::ok, false},
                      OptionCase{"s", {"s"}, OptionCheck::ok, true},
                      OptionCase{"S", {"S"}, OptionCheck::ok, true},
                      OptionCase{"slash_s", {"/s"}, OptionCheck::ok, true},
                      OptionCase{"slash_S", {"/S"}, OptionCheck::ok, true},
                      OptionCase{"dash_s", {"-s"}, OptionCheck::invalid_option, false},
                      OptionCase{"ss", {"ss"}, OptionCheck::invalid_option, false},
                      OptionCase{"slash", {"/"}, OptionCheck::invalid_option, false},
                      OptionCase{"s_slash", {"s/"}, OptionCheck::invalid_option, false},
                      OptionCase{"empty", {""}, OptionCheck::invalid_option, false},
                      // Only A..Z fold: 0xD3 is not an upper-case s of any kind.
                      OptionCase{"high_byte", {"\xd3"}, OptionCheck::invalid_option, false},
                      OptionCase{"s_then_high", {"s\xa0"}, OptionCheck::invalid_option, false},
                      OptionCase{"two_good", {"s", "s"}, OptionCheck::too_many_arguments, false},
                      OptionCase{"two_bad", {"x", "y"}, OptionCheck::too_many_arguments, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
