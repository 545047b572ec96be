// The YAML reader through the Tidier: a table of cases, each fed whole, byte
// by byte and in random pieces. yaml_oracle checks PyYAML's reading of real
// files before and after.
#include <gtest/gtest.h>

#include <string>

#include "blanktidy/languages/yaml.h"
#include "tidy_all_ways.h"

namespace {

using blanktidy::Language;
using blanktidy::Mode;
using blanktidy::Rules;
using testing_support::tidy_all_ways;

// The initialiser is positional, so its values must stay in the order in which Rules declares its
// members. Both tests share these rules, and only the language differs from a plain trim.
const Rules kYaml{Mode::trim, {}, false, Language::yaml};

// One row of the table. The want text has to be a fixed point as well as the expected result,
// because the test tidies it a second time.
struct Case {
  // Printed only when a check fails, to tell which row it was, since both checks sit on the same
  // lines for every row.
  const char* name;
  // Built from a string literal, so a NUL byte inside a case would cut the text short there.
  std::string in;
  std::string want;
};

TEST(YamlReader, Table) {
  // A \x escape takes in every hex digit that follows it. The rows with raw bytes go on with a
  // character such as k, y or a hyphen; before a letter from a to f the literal would have to be
  // split in two.
  const Case cases[] = {
      {"a literal scalar's lines keep their blanks; its header and what follows do not",
       "a: |  \n  x  \n  y\t\nb: c  \n", "a: |\n  x  \n  y\t\nb: c\n"},
      {"folded, with chomping and indentation indicators",
       "a: >-  \n  x  \n\n  y  \nb: |+2\n   z  \n  \nc: d  \n",
       "a: >-\n  x  \n\n  y  \nb: |+2\n   z  \n  \nc: d\n"},
      {"blank lines in and after a scalar keep theirs", "- |\n  a\n     \n  b\n   \n- c  \n",
       "- |\n  a\n     \n  b\n   \n- c\n"},
      {"the indentation of its first line that is not blank",
       "a:\n  b: |\n   \n      x  \n  c: d  \n", "a:\n  b: |\n   \n      x  \n  c: d\n"},
      {"an indicator counts from the collection's indentation", "- k: |1\n    x  \n   y  \n- z  \n",
       "- k: |1\n    x  \n   y  \n- z\n"},
      {"a scalar of an indentless sequence", "k:\n- >\n  x  \n- y  \n", "k:\n- >\n  x  \n- y\n"},
      {"after a key of its own, a tag and an anchor", "? |\n  k  \n: !t &a |\n  v  \nw: x  \n",
       "? |\n  k  \n: !t &a |\n  v  \nw: x\n"},
      {"a header on a line of its own", "k:\n  |\n  x  \nl: y  \n", "k:\n  |\n  x  \nl: y\n"},
      {"a top-level scalar may have no indentation", "--- |\nx  \n  y  \n...  \na  \n",
       "--- |\nx  \n  y  \n...\na\n"},
      {"an empty scalar: a line no deeper than its key", "a: |\nb: c  \n", "a: |\nb: c\n"},
      {"no header: in a plain scalar, a quote, a comment, a flow",
       "a: b |  \nc: 'd |'  \ne: f # |  \ng: [h,  \n  i]  \n",
       "a: b |\nc: 'd |'\ne: f # |\ng: [h,\n  i]\n"},
      {"a plain scalar's next line is no quote's start", "k: a\n  'b  \nc: |\n  x  \n",
       "k: a\n  'b\nc: |\n  x  \n"},
      {"a plain scalar ends at a line as deep as its key", "k: a\n'b': |\n  x  \n",
       "k: a\n'b': |\n  x  \n"},
      {"quoted scalars fold the blanks before a line break", "a: 'x  \n  y  '  \nb: \"x  \n  y\"\n",
       "a: 'x\n  y  '\nb: \"x\n  y\"\n"},
      {"an escaped blank or TAB stays; an escaped backslash does not",
       "a: \"x\\  \n  y\\\t\n  z\\\\  \n  \"\n", "a: \"x\\  \n  y\\\t\n  z\\\\\n  \"\n"},
      {"a multi-line quote hides what looks like a header", "a: 'x: |\n  y  \n  z'\n",
       "a: 'x: |\n  y\n  z'\n"},
      {"CR LF inside and outside a scalar", "a: |  \r\n  x  \r\nb: c  \r\n",
       "a: |\r\n  x  \r\nb: c\r\n"},
      {"a CR alone is a line break: the blanks after it stay", "a: b\r  \nc: \"d\r  \ne\"\n",
       "a: b\r  \nc: \"d\r  \ne\"\n"},
      {"a CR alone in a scalar", "a: |\r  x  \nb: c  \n", "a: |\r  x  \nb: c\n"},
      {"an LS ends a comment", "# c\xe2\x80\xa8k: |\n  x  \n", "# c\xe2\x80\xa8k: |\n  x  \n"},
      {"a NEL in a scalar's line: kept from there", "a: |\n  x\xc2\x85y  \nb: c  \n",
       "a: |\n  x\xc2\x85y  \nb: c  \n"},
      {"a byte order mark counts no column", "\xef\xbb\xbf--- |\n x  \n",
       "\xef\xbb\xbf--- |\n x  \n"},
      {"the end of the file in a scalar and out of one", "a: |\n  x  ", "a: |\n  x  "},
      {"the end of the file after a plain scalar", "a: b  ", "a: b"},
      {"a document marker ends a scalar", "a: |\n  x  \n---  \nb  \n", "a: |\n  x  \n---\nb\n"},
      {"a directive", "%YAML 1.1  \n--- |\n x  \n", "%YAML 1.1\n--- |\n x  \n"},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one failing row doesn't hide the rows after it.
    EXPECT_EQ(tidy_all_ways(kYaml, c.in), c.want) << c.name;
    // Tidying must be idempotent: "a: b  " becomes "a: b", and that must come back as it is. Where
    // in and want are equal, this repeats the check above.
    EXPECT_EQ(tidy_all_ways(kYaml, c.want), c.want) << c.name << ", tidied again";
  }
}

// Block collections nested deeper than the reader holds: every line end is
// kept from there on.
TEST(YamlReader, DeeperThanItHolds) {
  // Each "- " opens a sequence inside the one before, so a single line reaches the whole depth: 2
  // gives "- - a  " and then "- b  ". The second line is back at column 0, in the outermost
  // sequence.
  auto nested = [](std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "- ";
    return s + "a  \n- b  \n";
  };
  // Taken from the reader, so both sides of the limit are still tested if it changes.
  const std::size_t depth = blanktidy::YamlReader::kDepth;
  std::string held = nested(depth);
  // Two bytes for each level and one for the a, without its blanks: at depth 2 the first 5 bytes
  // are "- - a". Both line ends are trimmed.
  EXPECT_EQ(tidy_all_ways(kYaml, held), held.substr(0, 2 * depth + 1) + "\n- b\n");
  std::string deeper = nested(depth + 1);
  // One level more and the text comes back whole. The blanks after b stay too, although that line
  // is only one level deep: going back up doesn't restart the trimming.
  EXPECT_EQ(tidy_all_ways(kYaml, deeper), deeper);
}

}  // namespace
