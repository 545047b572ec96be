/*
 * Runs the blankfold program and compares its output, message and exit status with the expected
 * ones. The table rows each go through expect_run. Two separate tests cover what a row does not:
 * input left unread, and the order of both streams on one pipe.
 */
#include <gtest/gtest.h>

#include "cli_table.h"

namespace {

using testing_support::CliCase;

const std::string kProgram = BLANKFOLD_PATH;
const std::string kInvalid = "Invalid parameter\n";
const std::string kTab = "Tab encountered\n";

class Blankfold : public ::testing::TestWithParam<CliCase> {};

TEST_P(Blankfold, Runs) {
  testing_support::expect_run(kProgram, GetParam());
}

// With stops 4 and 8, twelve blanks become TABs to columns 4 and 8, then five blanks up to x at
// column 13, as no stop follows 8. A TAB in the input ends the run with status 1, but the blanks
// before it are still written.
INSTANTIATE_TEST_SUITE_P(
    Cases, Blankfold,
    ::testing::Values(CliCase{"default_stops", {}, "x       y\n        z\n", "x\ty\n\tz\n", 0, ""},
                      CliCase{"empty_input", {}, "", "", 0, ""},
                      CliCase{"pending_blanks_at_end", {}, "x          ", "x\t   ", 0, ""},
                      CliCase{"interval", {"4"}, "a   b\n", "a\tb\n", 0, ""},
                      CliCase{"interval_with_junk", {" +4x"}, "a   b\n", "a\tb\n", 0, ""},
                      CliCase{"list", {"4", "8"}, "            x\n", "\t\t     x\n", 0, ""},
                      CliCase{"string_kept", {}, "\"        \"\n", "\"        \"\n", 0, ""},
                      CliCase{"byte_255_is_not_end", {}, "\xff       \xff", "\xff\t\xff", 0, ""},
                      CliCase{"tab_after_blanks", {}, "ab  \tcd\n", "ab  ", 1, kTab},
                      CliCase{"zero", {"0"}, "x\n", "", 1, kInvalid},
                      CliCase{"too_big", {"256"}, "x\n", "", 1, kInvalid},
                      CliCase{"negative", {"-8"}, "x\n", "", 1, kInvalid},
                      CliCase{"letters", {"abc"}, "x\n", "", 1, kInvalid},
                      CliCase{"wraps_to_zero", {"65536"}, "x\n", "", 1, kInvalid},
                      CliCase{"list_bad_second", {"8", "300", "abc"}, "x\n", "", 1, kInvalid},
                      CliCase{"help_is_a_bad_word", {"--help"}, "x\n", "", 1, kInvalid}),
    testing_support::case_name);

TEST(BlankfoldCommandLine, BadWordLeavesInputUnread) {
  testing_support::expect_input_unread(kProgram, {"0"}, kInvalid);
  // The first word is valid here, so the whole list must be checked before any input is read.
  testing_support::expect_input_unread(kProgram, {"8", "x"}, kInvalid);
}

// The message follows everything written to standard output when both go
// to one pipe, also when the output is larger than a buffer.
TEST(BlankfoldMessages, FollowOutputOnSharedPipe) {
  // The two blanks after this text lie far past column 255, beyond the last stop, so they come out
  // unfolded.
  std::string text(1 << 20, 'x');
  auto r =
      testing_support::run_program({kProgram}, {.input = text + "  \tz", .merge_stderr = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, text + "  " + kTab);
}

}  // namespace
