// Rust's line ends through the Tidier: blanks stay inside the strings a
// line end cuts and inside doc comments, and go everywhere else.
// rust_oracle checks the same against rustc on real code.
#include <gtest/gtest.h>

#include "tidy_all_ways.h"

namespace {

// The helper also tidies each result a second time, so every expected text must itself be a fixed
// point.
TEST(RustReader, Table) {
  // Most rows put blanks both inside a literal and after it, so a literal ended too early or too
  // late shows up. In the raw string row, "# has one of the two # needed, so the string goes on
  // and its blanks stay; after "## they go. Where a quote stays open to the end of the file, the
  // last blanks stay too.
  testing_support::check_reader_table(
      blanktidy::Language::rust,
      {
          {"code and the end of the file", "let x = 1;  \nf();\t\n  ", "let x = 1;\nf();\n"},
          {"a string keeps its lines, escaped quotes and all",
           "let s = \"a  \nb \\\" c\t\r\nd\";  \nx  \n", "let s = \"a  \nb \\\" c\t\r\nd\";\nx\n"},
          {"a \\ before the line end or a blank", "let s = \"a\\\n  \n  b\\  \nc\";  \n",
           "let s = \"a\\\n  \n  b\\  \nc\";\n"},
          {"byte and C strings", "b\"a  \n\"  \nc\"b  \n\"  \n", "b\"a  \n\"\nc\"b  \n\"\n"},
          {"raw strings close with as many #",
           "r##\"a \"#  \n\"##  \nbr\"\\\"  \ncr#\"x\"  \n\"#  \n",
           "r##\"a \"#  \n\"##\nbr\"\\\"\ncr#\"x\"  \n\"#\n"},
          {"an identifier ending in r or b prefixes nothing",
           "bar\"a\\\"  \n\"  \nx  \nr#type  \n\"b\"r\"c\\\"  \n\"  \n",
           "bar\"a\\\"  \n\"\nx\nr#type\n\"b\"r\"c\\\"  \n\"\n"},
          {"comments are trimmed, nested ones to their end",
           "// a \"  \n/* b  \n/* c */ \"  \n*/ d  \n", "// a \"\n/* b\n/* c */ \"\n*/ d\n"},
          {"//// and /**/ and /*** are no doc comments", "//// a  \n/**/ b  \n/*** c  \n*/\n",
           "//// a\n/**/ b\n/*** c\n*/\n"},
          {"doc comments are the text of an attribute",
           "/// a  \n//! b  \n/** c  \n */ x  \n/*! d  \n*/\n",
           "/// a  \n//! b  \n/** c  \n */ x\n/*! d  \n*/\n"},
          {"lifetimes and characters",
           "fn f<'a>(x: &'a str)  \ny: &'b u8,  \n'\"'  \n'\\''  \nb'\"'  \n'a'  \n'\\u{2f}'  "
           "\n\"x  \n\"\n",
           "fn f<'a>(x: &'a str)\ny: &'b u8,\n'\"'\n'\\''\nb'\"'\n'a'\n'\\u{2f}'\n\"x  \n\"\n"},
          {"a lifetime before a quote", "impl<'a> X<'a>  \nfor \"y  \n\"\n",
           "impl<'a> X<'a>\nfor \"y  \n\"\n"},
          {"a character a line end cuts: kept from there", "a  \nlet c = ' \nx  \n",
           "a\nlet c = ' \nx  \n"},
          {"a #! line is a comment, #![ an attribute", "#!/usr/bin/env x \"  \ny  \n",
           "#!/usr/bin/env x \"\ny\n"},
          {"an unclosed string keeps the end", "a  \n\"b  \nc  ", "a\n\"b  \nc  "},
      });
}

// --fold and --expand change code and plain comments, never a literal or a
// doc comment.
TEST(RustReader, FoldAndExpand) {
  const std::string eight(8, ' ');
  // The text has no TABs and no blanks at line ends, which is what lets the expand below restore
  // it byte for byte.
  const std::string text = eight + "let s = \"a" + eight + "b\";" + eight + "// c" + eight + "d\n" +
                           eight + "///" + eight + "e\nlet c = ' ';" + eight + "x\n";
  blanktidy::Rules fold{blanktidy::Mode::fold, {}, false, blanktidy::Language::rust};
  const std::string folded = testing_support::tidy_all_ways(fold, text);
  // Columns count through literals. The string's line reaches column 29 after the semicolon, and
  // eight blanks lead to 37: a TAB to 32 and five blanks. After "// c" at 41 they lead to 49: a
  // TAB to 48 and one blank. On the last line they run from 12 to 20: a TAB to 16 and four blanks.
  EXPECT_EQ(folded, "\tlet s = \"a" + eight + "b\";\t     // c\t d\n\t///" + eight +
                        "e\nlet c = ' ';\t    x\n");
  blanktidy::Rules expand = fold;
  expand.mode = blanktidy::Mode::expand;
  // Expanding the folded text also shows that the fold kept every column.
  EXPECT_EQ(testing_support::tidy_all_ways(expand, folded), text);
}

}  // namespace
