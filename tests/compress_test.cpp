/*
 * Checks blank-to-tab compression in memory against a table of inputs and expected bytes. A case's
 * words become tab stops, its input goes through a MemorySource and the output gathers in a
 * MemorySink; the source's cuts let the same text arrive in pieces. The uncut run must give the
 * expected bytes and end reason, and the cut runs the same bytes. The rows cover stops and
 * columns, the string, comment and backslash state that decides whether blanks may change, and the
 * refusal of a tab in the input.
 */
#include "blankfold/compress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_stream.h"

namespace {

using blankfold::CompressEnd;
using testing_support::MemorySink;
using testing_support::MemorySource;

// Output and end reason are kept together because a refused tab still leaves the bytes written
// before it, and both are checked.
struct Compressed {
  std::string out;
  CompressEnd end;
};

Compressed compress(const std::string& in, const std::vector<const char*>& words = {},
                    std::vector<std::size_t> cuts = {}) {
  blankfold::TabStops t;
  // EXPECT, since ASSERT_TRUE returns no value and would not compile in a function that returns
  // Compressed.
  EXPECT_TRUE(blankfold::setup_tab_stops(words, t));
  MemorySource src(in, std::move(cuts));
  MemorySink sink;
  CompressEnd end = blankfold::compress_blanks(t, src, sink);
  return {sink.str(), end};
}

struct CompressCase {
  const char* name;
  std::vector<const char*> words;
  std::string in;
  std::string out;
  // Rows that leave this out expect the input to be read to its end; the rows with a tab in the
  // input name tab_encountered.
  CompressEnd end = CompressEnd::end_of_input;
};

// n must not be negative: the cast would turn it into a huge length.
std::string rep(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

class CompressBlanks : public ::testing::TestWithParam<CompressCase> {};

// Each case also runs with the input cut at every single position and into
// one-byte pieces, so that no state may depend on where a refill falls.
TEST_P(CompressBlanks, Output) {
  const CompressCase& c = GetParam();
  Compressed whole = compress(c.in, c.words);
  EXPECT_EQ(whole.out, c.out);
  EXPECT_EQ(whole.end, c.end);
  std::vector<std::size_t> bytes;
  // Cuts run from 1 to size - 1, so neither piece is empty. For "abc" they are {1}, then {2}, and
  // bytes ends as {1, 2}, which gives three one-byte pieces. Inputs shorter than two bytes have no
  // cut.
  for (std::size_t i = 1; i < c.in.size(); ++i) {
    Compressed cut = compress(c.in, c.words, {i});
    EXPECT_EQ(cut.out, c.out) << "cut at " << i;
    bytes.push_back(i);
  }
  EXPECT_EQ(compress(c.in, c.words, bytes).out, c.out);
}

// Columns count from 1 and the default stops are 9, 17 and so on. In trailing_at_end, x fills
// column 1, seven blanks reach column 9 and become a tab, and three stay. A lone blank before a
// stop stays a blank. One word is an interval, several are the stops themselves: with 4 and 5, "x
// y" gets a tab to column 4 and keeps one blank. In column_255_limit the tab reaches 249; the next
// stop, 257, lies past 255, so twelve blanks stay. A quote opens a string only at comment depth 0,
// and a stray closer also moves the depth off 0.
const CompressCase kCases[] = {
    {"run_reaches_stop", {}, "x       y", "x\ty"},
    {"single_blank_at_stop", {}, "1234567 y", "1234567 y"},
    {"eight_leading", {}, rep(' ', 8) + "x", "\tx"},
    {"nine_leading", {}, rep(' ', 9) + "x", "\t x"},
    {"sixteen_leading", {}, rep(' ', 16) + "x", "\t\tx"},
    {"short_run", {}, "x   y", "x   y"},
    {"trailing_before_lf", {}, "x" + rep(' ', 10) + "\n", "x\t   \n"},
    {"trailing_at_end", {}, "x" + rep(' ', 10), "x\t   "},
    {"empty", {}, "", ""},
    {"column_resets", {}, "\n" + rep(' ', 7) + "x", "\n" + rep(' ', 7) + "x"},
    {"overview_example", {}, "x        y\n", "x\t y\n"},
    {"string_protects", {}, "\"x        y\"", "\"x        y\""},
    {"string_spans_lines",
     {},
     "\"a\n" + rep(' ', 8) + "\"" + rep(' ', 8) + "x",
     "\"a\n" + rep(' ', 8) + "\"\t x"},
    {"even_backslashes_close", {}, "\"\\\\\"" + rep(' ', 8) + "x", "\"\\\\\"\t    x"},
    {"odd_backslash_escapes", {}, "\"\\\"" + rep(' ', 8) + "x", "\"\\\"" + rep(' ', 8) + "x"},
    {"three_backslashes_escape",
     {},
     "\"\\\\\\\"" + rep(' ', 8) + "\"",
     "\"\\\\\\\"" + rep(' ', 8) + "\""},
    {"escape_outside_string", {}, "\\\"" + rep(' ', 8), "\\\"\t  "},
    {"blank_uses_up_escape", {}, "\\ \"" + rep(' ', 8) + "\"", "\\ \"" + rep(' ', 8) + "\""},
    {"written_tab_uses_up_escape",
     {},
     "12345\\  \"" + rep(' ', 8) + "\"",
     "12345\\\t\"" + rep(' ', 8) + "\""},
    {"backslash_then_blanks", {}, "\\" + rep(' ', 8), "\\\t "},
    {"quote_in_comment", {}, "/*\"*/" + rep(' ', 8) + "x", "/*\"*/\t     x"},
    {"stray_close_ignores_quotes", {}, "*/\"" + rep(' ', 8) + "\"", "*/\"\t   \""},
    {"open_restores_depth_0", {}, "*//*\"" + rep(' ', 8) + "\"", "*//*\"" + rep(' ', 8) + "\""},
    {"nested_comments", {}, "/* /* */\"" + rep(' ', 7) + "\"", "/* /* */\"\t\""},
    {"nested_closed",
     {},
     "/* /* */ */\"" + rep(' ', 8) + "\"",
     "/* /* */ */\"" + rep(' ', 8) + "\""},
    {"slash_star_slash", {}, "/*/\"" + rep(' ', 8) + "\"", "/*/\"" + rep(' ', 8) + "\""},
    {"blank_splits_opener", {}, "/ *\"" + rep(' ', 8) + "\"", "/ *\"" + rep(' ', 8) + "\""},
    {"escaped_closer", {}, "/*\\*/\"" + rep(' ', 8) + "\"", "/*\\*/\"\t      \""},
    {"escaped_opener", {}, "\\/*\"" + rep(' ', 8) + "\"", "\\/*\"" + rep(' ', 8) + "\""},
    {"two_backslashes_opener", {}, "\\\\/*\"" + rep(' ', 8) + "x", "\\\\/*\"\t     x"},
    {"single_quotes_mean_nothing", {}, "'\"'" + rep(' ', 8) + "\"", "'\"'" + rep(' ', 8) + "\""},
    {"double_slash_starts_nothing", {}, "//\"" + rep(' ', 8) + "\"", "//\"" + rep(' ', 8) + "\""},
    {"tab_refused_after_blanks", {}, "ab  \tcd", "ab  ", CompressEnd::tab_encountered},
    {"tab_in_string_refused", {}, "\"a\tb\"", "\"a", CompressEnd::tab_encountered},
    {"tab_in_comment_refused", {}, "/*\t*/", "/*", CompressEnd::tab_encountered},
    {"byte_255_ordinary", {}, "\xff" + rep(' ', 7) + "\xff", "\xff\t\xff"},
    {"control_chars_take_a_column", {}, "\r\x1a\x01" + rep(' ', 5) + "x", "\r\x1a\x01\tx"},
    {"two_stops_4_5", {"4", "5"}, "x   y", "x\t y"},
    {"interval_1_unchanged", {"1"}, "  a   b    ", "  a   b    "},
    {"interval_255_unchanged", {"255"}, rep(' ', 300), rep(' ', 300)},
    {"interval_4", {"4"}, "a  b" + rep(' ', 5) + "c", "a  b\t c"},
    {"list_4_8", {"4", "8"}, rep(' ', 12) + "x", "\t\t     x"},
    {"stop_at_1_no_effect", {"1", "9"}, rep(' ', 8) + "x", "\tx"},
    {"column_255_limit",
     {},
     rep('a', 240) + rep(' ', 20) + "b",
     rep('a', 240) + "\t" + rep(' ', 12) + "b"},
    {"beyond_255_never_stops",
     {"1"},
     rep('a', 300) + rep(' ', 9) + "b",
     rep('a', 300) + rep(' ', 9) + "b"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CompressBlanks, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
