/*
 * Runs the built edgetrim as a process on rows of arguments and input, and compares its output,
 * status and error text. A single s or /S is the option; the count of words is checked before the
 * words themselves, so x y z gives the message for too many. A second test passes input as a file,
 * whose offset must still be 0 after a refusal.
 */
#include <gtest/gtest.h>

#include "cli_table.h"

namespace {

using testing_support::CliCase;

const std::string kProgram = EDGETRIM_PATH;
const std::string kTooMany = "Too many arguments\n";
const std::string kInvalid = "Invalid option\n";

class Edgetrim : public ::testing::TestWithParam<CliCase> {};

TEST_P(Edgetrim, Runs) {
  testing_support::expect_run(kProgram, GetParam());
}

// With option s the top bit of each byte is cleared: \xa0 becomes a blank and is trimmed at the
// line's end, and \xc1\x8a becomes A and a line feed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Edgetrim,
    ::testing::Values(CliCase{"trims_lines", {}, "ab  \n  c d  \n   \n", "ab\n  c d\n\n", 0, ""},
                      CliCase{"trims_end_of_input", {}, "ab  ", "ab", 0, ""},
                      CliCase{"empty_input", {}, "", "", 0, ""},
                      CliCase{"high_bytes_kept", {}, "a  \xa0\n\xff", "a  \xa0\n\xff", 0, ""},
                      CliCase{"option_s", {"s"}, "a  \xa0\n\xc1\x8a", "a\nA\n", 0, ""},
                      CliCase{"option_slash_upper", {"/S"}, "\xe1  \n", "a\n", 0, ""},
                      CliCase{"too_many", {"s", "s"}, "x\n", "", 1, kTooMany},
                      CliCase{"too_many_any_words", {"x", "y", "z"}, "x\n", "", 1, kTooMany},
                      CliCase{"dash_s", {"-s"}, "x\n", "", 1, kInvalid},
                      CliCase{"ss", {"ss"}, "x\n", "", 1, kInvalid},
                      CliCase{"slash", {"/"}, "x\n", "", 1, kInvalid},
                      CliCase{"s_slash", {"s/"}, "x\n", "", 1, kInvalid},
                      CliCase{"empty_word", {""}, "x\n", "", 1, kInvalid},
                      CliCase{"help_is_a_bad_word", {"--help"}, "x\n", "", 1, kInvalid}),
    testing_support::case_name);

TEST(EdgetrimCommandLine, BadWordsLeaveInputUnread) {
  testing_support::expect_input_unread(kProgram, {"x"}, kInvalid);
  testing_support::expect_input_unread(kProgram, {"s", "s"}, kTooMany);
}

}  // namespace
