// The self-check against a Tidier built with a broken rule (blanks in
// literals fold): it must name the first literal that changed.
#include <gtest/gtest.h>

#include <string>

#include "blanktidy/tidy.h"

namespace {

class NullSink final : public blanktidy::Sink {
 public:
  void write(const char*, std::size_t) override {}
};

TEST(SelfCheck, CatchesABrokenFold) {
  const std::string text =
      "int a = 1;        // \"a        b\"\n"
      "const char* s = \"ok\", *t = \"x        y\";\n"
      "\"z        w\";\n";
  // Also with the rules for line ends and the end of the file, and blank
  // lines held at the end.
  blanktidy::Rules plain{blanktidy::Mode::fold, {}, false, blanktidy::Language::cpp};
  blanktidy::Rules ends = plain;
  ends.final_newline = blanktidy::FinalNewline::exact;
  ends.line_ends = blanktidy::LineEnds::crlf;
  ends.trim = false;
  for (bool with_ends : {false, true}) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, text.size()}) {
      blanktidy::Tidier t(with_ends ? ends : plain);
      NullSink out;
      std::string in = text + (with_ends ? "\n\n  \n" : "");
      for (std::size_t pos = 0; pos < in.size(); pos += piece) t.feed(in.substr(pos, piece), out);
      t.finish(out);
      ASSERT_NE(t.literal_fault(), nullptr);
      EXPECT_EQ(t.literal_fault()->line, 2u);
      EXPECT_EQ(t.literal_fault()->column, 28u);
    }
  }
}

TEST(SelfCheck, QuietWhereTheBrokenRuleChangesNothing) {
  blanktidy::Tidier t({blanktidy::Mode::fold, {}, false, blanktidy::Language::cpp});
  NullSink out;
  t.feed("x = \"a b\";        // \"c        d\"\n", out);
  t.finish(out);
  EXPECT_EQ(t.literal_fault(), nullptr);
}

}  // namespace
