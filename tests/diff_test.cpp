// The diff unit on pairs of texts the rules being added make (line ends,
// final line ends, blank lines at the end), and its refusal of a tidied text
// that does not pair line by line with the file.
#include "blanktidy/diff.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

using blanktidy::Text;

struct File {
  int fd = memfd_create("text", MFD_CLOEXEC);
  explicit File(const std::string& data = {}) {
    EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }
  ~File() { close(fd); }
  std::string contents() const {
    std::string s(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fd, s.data(), s.size(), 0), static_cast<ssize_t>(s.size()));
    return s;
  }
};

Text text_of(const File& f, const std::string& data) {
  return {f.fd, 0, data.size()};
}

struct Case {
  const char* name;
  std::string old;
  std::string fresh;
  std::string findings;
  std::string diff;  // the body after the ---/+++ lines, as GNU diff -u writes it
};

class DiffCases : public ::testing::TestWithParam<Case> {};

TEST_P(DiffCases, FindingsAndDiff) {
  const Case& c = GetParam();
  File old(c.old), fresh(c.fresh), findings, diff;
  std::string error;
  ASSERT_TRUE(blanktidy::write_findings(text_of(old, c.old), text_of(fresh, c.fresh),
                                        blanktidy::FindingFormat({}, "f.c"), findings.fd, error))
      << error;
  EXPECT_EQ(findings.contents(), c.findings);
  ASSERT_TRUE(
      blanktidy::write_diff(text_of(old, c.old), text_of(fresh, c.fresh), "f.c", diff.fd, error))
      << error;
  EXPECT_EQ(diff.contents(), "--- a/f.c\n+++ b/f.c\n" + c.diff);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DiffCases,
    ::testing::Values(
        Case{"crlf_to_lf", "a\r\nb\n", "a\nb\n", "f.c:1:2: line end\n",
             "@@ -1,2 +1,2 @@\n-a\r\n+a\n b\n"},
        Case{"lf_to_crlf", "a\n", "a\r\n", "f.c:1:2: line end\n", "@@ -1 +1 @@\n-a\n+a\r\n"},
        Case{"lone_cr_is_no_line_end", "a\rb\n", "a\rb\r\n", "f.c:1:4: line end\n",
             "@@ -1 +1 @@\n-a\rb\n+a\rb\r\n"},
        Case{"final_newline_added", "a\nb", "a\nb\n", "f.c:2:2: missing final newline\n",
             "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        Case{"blank_lines_at_end", "a\n\n \n\n", "a\n", "f.c:2:1: blank lines at the end\n",
             "@@ -1,4 +1 @@\n a\n-\n- \n-\n"},
        Case{"all_lines_dropped", "\n\n", "", "f.c:1:1: blank lines at the end\n",
             "@@ -1,2 +0,0 @@\n-\n-\n"},
        Case{"trailing_and_line_end", "a \t\r\n", "a\n", "f.c:1:2: trailing whitespace, line end\n",
             "@@ -1 +1 @@\n-a \t\r\n+a\n"},
        Case{"indentation_and_inner", "        x       y\n", "\tx\ty\n",
             "f.c:1:1: indentation, inner blanks\n", "@@ -1 +1 @@\n-        x       y\n+\tx\ty\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The names in the ---/+++ lines, as GNU patch and git apply read them back
// (diff_patch.sh applies them): plain, with a TAB after a name holding a
// blank, quoted where an unquoted name would be cut or misread.
TEST(Diff, HeaderNames) {
  struct Row {
    std::string name, header;
  } rows[] = {
      {"f.c", "a/f.c"},
      {"d\xc3\xa9j\xc3\xa0.c", "a/d\xc3\xa9j\xc3\xa0.c"},
      {"with blank.c", "a/with blank.c\t"},
      {" lead.c", "a/ lead.c\t"},
      {"x ", "\"a/x \""},
      {"x y  ", "\"a/x y  \""},
      {"x\t", "\"a/x\\t\""},
      {"a\tb", "\"a/a\\tb\""},
      {"line\nfeed", "\"a/line\\nfeed\""},
      {"q\"uote", "\"a/q\\\"uote\""},
      {"back\\slash", "\"a/back\\\\slash\""},
      {std::string("\x01\r\x7f", 3), "\"a/\\001\\015\\177\""},
  };
  std::string o = "x \n", n = "x\n";
  File old(o), fresh(n);
  for (const Row& row : rows) {
    File out;
    std::string error;
    ASSERT_TRUE(blanktidy::write_diff(text_of(old, o), text_of(fresh, n), row.name, out.fd, error))
        << error;
    std::string b = row.header;
    b[b[0] == '"' ? 1 : 0] = 'b';
    EXPECT_EQ(out.contents(), "--- " + row.header + "\n+++ " + b + "\n@@ -1 +1 @@\n-x \n+x\n")
        << row.name;
  }
}

// A tidied text with a line more than the file breaks the pairing: an error,
// not a diff.
TEST(Diff, MoreLinesThanTheFileIsAnError) {
  std::string o = "a \nb\n", n = "a\nb\nc\n";
  File old(o), fresh(n), out;
  for (bool diff : {true, false}) {
    std::string error;
    bool ok = diff ? blanktidy::write_diff(text_of(old, o), text_of(fresh, n), "f", out.fd, error)
                   : blanktidy::write_findings(text_of(old, o), text_of(fresh, n),
                                               blanktidy::FindingFormat({}, "f"), out.fd, error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("internal error"), std::string::npos) << error;
  }
}

}  // namespace
