// blanktidy --fold folds a run of blanks as blankfold does: on C text that
// both read alike (no TAB, no blank at a line's end, strings on one line,
// comments not nested, no quote in a character constant or a // comment, and
// lines that end before column 249), both programs give the same bytes for
// the same stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.h"

namespace {

using testing_support::run_program;

struct AgreementCase {
  const char* name;
  std::string in;
  std::string out;  // with the default stops
};

// The same stops for both programs: blankfold's words, blanktidy's option.
struct Stops {
  std::vector<std::string> words;
  std::string option;
};

const Stops kStops[] = {{{}, "--fold"},
                        {{"4"}, "--fold=4"},
                        {{"3"}, "--fold=3"},
                        {{"5", "9", "17"}, "--fold=5,9,17"},
                        {{"2", "7", "12", "40"}, "--fold=2,7,12,40"}};

class FoldAgreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(FoldAgreement, SameBytes) {
  const AgreementCase& c = GetParam();
  for (const Stops& stops : kStops) {
    std::vector<std::string> argv{BLANKFOLD_PATH};
    argv.insert(argv.end(), stops.words.begin(), stops.words.end());
    testing_support::Run fold = run_program(argv, {.input = c.in});
    ASSERT_EQ(fold.status, 0) << fold.err;
    testing_support::Run tidy =
        run_program({BLANKTIDY_PATH, stops.option, "--assume-filename=a.c"}, {.input = c.in});
    ASSERT_EQ(tidy.err, "");
    EXPECT_EQ(tidy.out, fold.out) << stops.option;
    if (stops.words.empty()) {
      EXPECT_EQ(fold.out, c.out);
    }
  }
}

std::string rep(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldAgreement,
    ::testing::Values(
        AgreementCase{"indentation",
                      "int f(void) {\n  a;\n    b;\n      c;\n        d;\n            e;\n"
                      "                f;\n}\n",
                      "int f(void) {\n  a;\n    b;\n      c;\n\td;\n\t    e;\n\t\tf;\n}\n"},
        AgreementCase{"runs_inside_a_line", "a  b   c    d        e         f\n",
                      "a  b   c    d\t     e\t       f\n"},
        AgreementCase{"single_blank_before_a_stop", "1234567 y\n12345678 z\n",
                      "1234567 y\n12345678 z\n"},
        AgreementCase{"string_kept", "        const char *msg = \"keep        these blanks\";\n",
                      "\tconst char *msg = \"keep        these blanks\";\n"},
        AgreementCase{"escapes_in_a_string", "s = \"a \\\"     \\\\\";         z\n",
                      "s = \"a \\\"     \\\\\";\t   z\n"},
        AgreementCase{"comment_folds_like_code",
                      "        int count = 0;          /* blanks    before a  comment */\n",
                      "\tint count = 0;\t\t/* blanks    before a  comment */\n"},
        AgreementCase{"quote_in_a_comment", "/* \" */        x = \"a        b\";\n",
                      "/* \" */        x = \"a        b\";\n"},
        AgreementCase{"comment_over_lines", "/*\n        a  \"\n*/        s(\"        \");\n",
                      "/*\n\ta  \"\n*/\t  s(\"        \");\n"},
        AgreementCase{"long_line", rep('x', 200) + rep(' ', 30) + "y\n",
                      rep('x', 200) + "\t\t\t      y\n"},
        AgreementCase{"no_line_feed_at_end", "x        y", "x\t y"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
