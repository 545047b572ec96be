// The Tidier's rules as a table of cases, each fed whole, byte by byte and
// in random pieces.
#include "blanktidy/tidy.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "tidy_all_ways.h"
#include "tidy_support.h"

namespace {

using blanktidy::Language;
using blanktidy::Mode;
using blanktidy::Rules;

// Tidies text handed over in pieces of the given sizes (the last one repeats).
std::string tidy(const Rules& rules, std::string_view text, const std::vector<std::size_t>& sizes) {
  return testing_support::tidy_sized(rules, text, sizes);
}

using testing_support::tidy_all_ways;

struct Case {
  const char* name;
  Rules rules;
  std::string in;
  std::string want;
};

Rules trim(Language language = Language::other) {
  return {Mode::trim, {}, false, language};
}

TEST(Tidier, TrimTable) {
  Rules strip = trim();
  strip.strip_bit7 = true;
  const Case cases[] = {
      {"blanks and TABs before LF", trim(), "a \t \nb\t\n  \n", "a\nb\n\n"},
      {"CR LF keeps the CR", trim(), "a  \r\nb\t\r\n", "a\r\nb\r\n"},
      {"a lone CR ends no line", trim(), "a  \rb  \n", "a  \rb\n"},
      {"CRs among the blanks before a line end stay", trim(), "a \r \nb \r\r \r\nc  \r",
       "a\r\nb\r\r\r\nc\r"},
      {"end of file", trim(), "a\n \t ", "a\n"},
      {"inner blanks stay", trim(), "a \t b\n", "a \t b\n"},
      {"Markdown hard line break", trim(Language::markdown), "a    \nb  \r\nc \n",
       "a  \nb  \r\nc\n"},
      {"Markdown: blank lines and the end", trim(Language::markdown), "   \na   ", "\na"},
      {"other files keep no hard break", trim(), "a    \n", "a\n"},
      {"bit 7 first", strip, "a\xa0\x8a\xe1", "a\na"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_all_ways(c.rules, c.in), c.want) << c.name;
}

// Markdown keeps blanks at a line end where CommonMark reads them: a hard
// line break (two blanks) where the next line goes on with the paragraph,
// and all of them in code blocks and what a paragraph copies as it is. The
// renderer's view of each is checked by markdown_render.
TEST(Tidier, MarkdownTable) {
  const Rules md = trim(Language::markdown);
  Rules md_crlf = md;
  md_crlf.line_ends = blanktidy::LineEnds::crlf;
  const Case cases[] = {
      {"a hard break inside a paragraph", md, "a   \nb\t  \nc \n", "a  \nb  \nc\n"},
      {"none at its end, before a blank line", md, "a  \n\nb  \n  \nc  ", "a\n\nb\n\nc"},
      {"TABs and a single blank go", md, "a\t\nb \nc  \t\nd\n", "a\nb\nc\nd\n"},
      {"headings and thematic breaks", md, "# h  \na  \n* * *\nb  \n---  \nc\n",
       "# h\na\n* * *\nb\n---\nc\n"},
      {"a setext heading's text holds one", md, "a  \nb  \n===  \n", "a  \nb\n===\n"},
      {"a block that interrupts the paragraph", md, "a  \n- b  \n> c  \n```\n```\nd  \n<div>\n",
       "a\n- b\n> c\n```\n```\nd\n<div>\n"},
      {"what cannot interrupt it goes on with it", md, "a  \n2. b  \n    c  \n<span>\n",
       "a  \n2. b  \n    c  \n<span>\n"},
      {"fenced code is content", md, "```  \na  \n\t\n ~~~\n```  \nb  \n",
       "```\na  \n\t\n ~~~\n```\nb\n"},
      {"a fence closes only with as many", md, "````\n```  \na \n````\n",
       "````\n```  \na \n````\n"},
      {"a fence with a backtick after it is none", md, "a  \n```x`  \nb\n", "a  \n```x`  \nb\n"},
      {"indented code is content", md, "    a  \n\tb\t\n\nc  \n", "    a  \n\tb\t\n\nc\n"},
      {"a blank line holds what lies past the indentation", md, "    a\n  \n    b\n      \n    c\n",
       "    a\n\n    b\n      \n    c\n"},
      {"but not inside a paragraph", md, "a\n    b \n", "a\n    b\n"},
      {"lists: the item's paragraph, a lazy line", md, "- a  \n  b  \nc  \n- d  \n",
       "- a  \n  b  \nc\n- d\n"},
      {"code in a list item", md, "1. a\n\n       code  \n   b  \n",
       "1. a\n\n       code  \n   b\n"},
      {"a block quote, a lazy line", md, "> a  \n> b  \nc  \n>\n", "> a  \n> b  \nc\n>\n"},
      {"code in a block quote ends with it", md, "> ```\n> a  \nb  \n", "> ```\n> a  \nb\n"},
      {"a code span across lines", md, "`a \nb` c \n`d\t\ne`\n", "`a \nb` c\n`d\t\ne`\n"},
      {"an escaped backtick opens none", md, "\\`a \nb\n", "\\`a\nb\n"},
      {"inline HTML and a link title", md, "<a  \nb=\"c \">d \n[e](/u 'f \ng')\n",
       "<a  \nb=\"c \">d\n[e](/u 'f \ng')\n"},
      {"a link definition's title, and a TAB after one", md, "[a]: /u \"t \nu\"\n\n[b]: /v\t\n",
       "[a]: /u \"t \nu\"\n\n[b]: /v\t\n"},
      {"a backslash that the trim would leave last", md, "a\\ \nb\\  \nc\\ \n\nd\n",
       "a\\ \nb\\  \nc\\\n\nd\n"},
      {"<pre> shows its white space", md, "<pre>\na  \n</pre>  \nb  \n", "<pre>\na  \n</pre>\nb\n"},
      {"other HTML blocks do not", md, "<div>  \na  \n<pre>b  \n</pre>  \n\nc\n",
       "<div>\na\n<pre>b  \n</pre>\n\nc\n"},
      {"front matter", md, "---\na: b  \nc: d \n...\ne  \n", "---\na: b\nc: d\n...\ne\n"},
      {"a block scalar keeps the rest of it", md, "---\na: b  \nc: |  \n  d  \n---\n",
       "---\na: b\nc: |\n  d  \n---\n"},
      {"front matter that does not end keeps all", md, "---\na  \nb  \n", "---\na  \nb  \n"},
      {"front matter only at the start", md, "a\n---\nb  \nc\n---\n", "a\n---\nb  \nc\n---\n"},
      {"CR LF", md_crlf, "a  \r\nb  \r\n\r\n```\nc  \n```\n",
       "a  \r\nb\r\n\r\n```\r\nc  \r\n```\r\n"},
      {"a CR that ends no line: all kept from there", md, "a  \n\nb\rc  \n\nd  \n",
       "a\n\nb\rc  \n\nd  \n"},
      {"the end of the file in code", md, "```\na  ", "```\na  "},
      {"a line of blanks and CRs is blank lines", md, "`a \n \r\t\nb`  \nc  \n\r \n",
       "`a\n\r\nb`  \nc\n\r\n"},
      {"and in code they stay", md, "```\na  \n \r \n", "```\na  \n \r \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_all_ways(c.rules, c.in), c.want) << c.name;
}

// What a Markdown line end waits on is held in bounded memory: where the next
// line, front matter or the lines that wait grow past it, the blanks stay.
TEST(Tidier, MarkdownLookaheadBounded) {
  const Rules md = trim(Language::markdown);
  const std::string line(100000, 'x');
  const std::string rule(3000, '-');
  std::string front = "---\n";
  for (int i = 0; i < 10000; ++i) front += "k: v  \n";
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "a  \n";
  const Case cases[] = {
      {"a long line goes on", md, "a  \n" + line + "  \n", "a  \n" + line + "\n"},
      {"a long thematic break", md, "a  \n" + rule + "\nb\n", "a  \n" + rule + "\nb\n"},
      {"long front matter", md, front + "---\nb  \n", front + "---\nb  \n"},
      {"many hard breaks", md, many + "\n", many.substr(0, many.size() - 3) + "\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tidy(c.rules, c.in, {}), c.want) << c.name;
    EXPECT_EQ(tidy(c.rules, c.in, {4096}), c.want) << c.name << ", in pieces";
  }
}

Rules c_rules(Mode mode, blanktidy::Stops stops = {}) {
  return {mode, std::move(stops), false, Language::cpp};
}

TEST(Tidier, FoldAndExpandTable) {
  const Rules fold = c_rules(Mode::fold);
  const Rules expand = c_rules(Mode::expand);
  const Rules fold4 = c_rules(Mode::fold, {4, {}});
  const Rules list_fold = c_rules(Mode::fold, {8, {5, 9}});
  const Rules list_expand = c_rules(Mode::expand, {8, {9, 5}});
  const Case cases[] = {
      {"a run to a stop", fold, "        a\na       b\n", "\ta\na\tb\n"},
      {"a single blank before a stop stays", fold, "abcdefg b\n", "abcdefg b\n"},
      {"a run that reaches no stop", fold, "a  b\n", "a  b\n"},
      {"TABs count to the next stop", fold, "a \tb\n  \t    \tx\na\t  b\n",
       "a\tb\n\t\tx\na\t  b\n"},
      {"every 4 columns", fold4, "        x   y\n", "\t\tx\ty\n"},
      {"blanks in a literal stay", fold, "\"a       b\"        x\n", "\"a       b\"\t   x\n"},
      {"a TAB in a literal advances to the next stop", fold, "\"\t\"      x\"\t\"       x\n",
       "\"\t\"      x\"\t\"\tx\n"},
      {"comments fold like code", fold, "/*        */ //        x\n", "/*\t  */ //        x\n"},
      {"a character '\"' opens no string", fold, "c = '\"';        \"a        b\";\n",
       "c = '\"';\t\"a        b\";\n"},
      {"a comment with /* opens nothing", fold, "// see src/*.c\n\"a        b\"        x\n",
       "// see src/*.c\n\"a        b\"\t    x\n"},
      {"raw strings stay, line ends too", fold, "R\"d(  )\"        \t  )d\"  \n",
       "R\"d(  )\"        \t  )d\"\n"},
      {"header names stay", fold, "#include <a        b>\n", "#include <a        b>\n"},
      {"trim, CR LF", fold, "        x  \r\n\t\r\n", "\tx\r\n\r\n"},
      {"expand", expand, "\tx\na\t\"\t\" /*\t*/\n", "        x\na       \"\t\" /*    */\n"},
      {"expand a literal's TAB counts to its stop", expand, "'\t'\tx", "'\t'       x"},
      {"a list of stops", list_fold, "    x\nab\t\tx\n", "\tx\nab\t\tx\n"},
      {"a run past the last stop stays", list_fold, "abcdefghij  \t  x\nabcdefg\t\tx\n",
       "abcdefghij  \t  x\nabcdefg \tx\n"},
      {"expand with a list", list_expand, "ab\t\tx\nabcdefg\t\tx\n", "ab      x\nabcdefg \tx\n"},
      {"other files only trim", Rules{Mode::fold, {}, false, Language::other}, "        x \n",
       "        x\n"},
      {"trim keeps raw strings whole", c_rules(Mode::trim), "R\"(a   \n)\"   \n",
       "R\"(a   \n)\"\n"},
      {"blanks after a CR that ends a splice stay", c_rules(Mode::trim),
       "\"a\\\r \n\" \\ \r  \nx\r \n", "\"a\\\r \n\" \\ \r  \nx\r\n"},
      {"blanks before the CR of a splice go", c_rules(Mode::trim), "#define A \\ \t\r\n  1\r\n",
       "#define A \\\r\n  1\r\n"},
      {"trim in a splice", c_rules(Mode::trim), "// a \\   \n\"b  \"  \n", "// a \\\n\"b  \"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_all_ways(c.rules, c.in), c.want) << c.name;
}

// A fold or expand of the indentation alone: the blanks and TABs a line
// begins with, up to its first other byte, in code and comments; nothing
// after that byte but the trim at the line end.
TEST(Tidier, IndentationTable) {
  auto indentation = [](Mode mode, blanktidy::Stops stops = {}, bool trimmed = true) {
    Rules r = c_rules(mode, std::move(stops));
    r.indent_only = true;
    r.trim = trimmed;
    return r;
  };
  const Rules fold = indentation(Mode::fold);
  const Rules expand = indentation(Mode::expand);
  const Case cases[] = {
      {"fold: runs inside a line stay", fold, "        a       b\n\t  \tx  \ty  \n",
       "\ta       b\n\t\tx  \ty\n"},
      {"expand: TABs inside a line stay", expand, "\tx\ty\n  \t z\t\n",
       "        x\ty\n         z\n"},
      {"every 4 columns", indentation(Mode::fold, {4, {}}), "          x       y\n",
       "\t\t  x       y\n"},
      {"a list of stops", indentation(Mode::expand, {8, {3, 7}}), "\t\tx\t\n\t\t\tx\n",
       "      x\n      \tx\n"},
      {"comments after text stay", fold, "x;        /*        */\n", "x;        /*        */\n"},
      {"a line that begins in a block comment", fold, "/*\n         * a        b\n */\n",
       "/*\n\t * a        b\n */\n"},
      {"a line that begins in a block comment, expand", expand, "/*\n\t*\tb\n*/\n",
       "/*\n        *\tb\n*/\n"},
      {"a line that begins in a string stays", fold, "s = \"a\\\n        b\";\n",
       "s = \"a\\\n        b\";\n"},
      {"a line that begins in a raw string stays", expand, "R\"(\n\tb\n\t)\"\tx\n",
       "R\"(\n\tb\n\t)\"\tx\n"},
      {"blanks after a raw string's end stay", fold, "R\"(\n)\"        x\n",
       "R\"(\n)\"        x\n"},
      {"a line after a splice has its own indentation", fold, "#define A \\\n        1\n",
       "#define A \\\n\t1\n"},
      {"a CR ends the indentation", fold, "        \r        x\n    \r\tx\n",
       "\t\r        x\n    \r\tx\n"},
      {"a CR ends the indentation, expand", expand, "\t\r\tx\r\n", "        \r\tx\r\n"},
      {"a line of blanks is trimmed", fold, "x\n        \t \ny", "x\n\ny"},
      {"without the trim a line of blanks is indentation", indentation(Mode::fold, {}, false),
       "        \nx        \n", "\t\nx        \n"},
      {"the first line too, after a literal's TAB", expand, "\t'\t'\tx\n", "        '\t'\tx\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_all_ways(c.rules, c.in), c.want) << c.name;
}

// Where the dialects or the compilers read a byte differently, it is left
// alone.
TEST(Tidier, ReadingsThatDisagree) {
  auto rules = [](Mode mode, Language language) { return Rules{mode, {}, false, language}; };
  const Rules fold_c = rules(Mode::fold, Language::c);
  const Rules fold_h = rules(Mode::fold, Language::c_or_cpp);
  const Rules expand_h = rules(Mode::expand, Language::c_or_cpp);
  const Rules fold = rules(Mode::fold, Language::cpp);
  const Rules trim = rules(Mode::trim, Language::cpp);
  const Rules trim_c = rules(Mode::trim, Language::c);
  const Rules trim_h = rules(Mode::trim, Language::c_or_cpp);
  Rules crlf_c = trim_c;
  crlf_c.line_ends = blanktidy::LineEnds::crlf;
  Rules lf_c = trim_c;
  lf_c.line_ends = blanktidy::LineEnds::lf;
  Rules exact_c = trim_c;
  exact_c.final_newline = blanktidy::FinalNewline::exact;
  const Case cases[] = {
      // GNU C from gnu99 on reads raw strings, C23 digit separators, C++14
      // trigraphs: each is a reading of its own, beside the one without.
      {"C: GNU C's raw strings", trim_c, "s = R\"(a         b  \n)\";\n",
       "s = R\"(a         b  \n)\";\n"},
      {"C: ... and the ISO reading without them", fold_c, "s = R\"(a \" b)\";         c = 'x';\n",
       "s = R\"(a \" b)\";         c = 'x';\n"},
      {"C: C23's digit separators", fold_c, "x = 1'2; s = \"' abc         def '\";\n",
       "x = 1'2; s = \"' abc         def '\";\n"},
      {"either: C++14 with trigraphs past a digit separator", trim_h,
       "int v = 0x1'e?\?'2; const char *s = R\"x(a \n)x\";\n",
       "int v = 0x1'e?\?'2; const char *s = R\"x(a \n)x\";\n"},
      // A quote that a line end cuts is a token that keeps the blanks before
      // that line end (a macro that stringizes it shows them).
      {"an unmatched quote keeps its line's end", trim_c, "#define X don't  \nY  \n",
       "#define X don't  \nY\n"},
      {"... before a CR LF converted", crlf_c, "x = 'a \t\ny  \n", "x = 'a \t\r\ny\r\n"},
      // Just after a line splice its line end stays as it came: to Clang a
      // CR of it is part of the token.
      {"... after a splice", lf_c, "x = 'a ?\?/\r\n\r\ny\r\n", "x = 'a ?\?/\r\n\r\ny\n"},
      {"... after a splice, CR LF", crlf_c, "x = \"a \\\n \ny\n", "x = \"a \\\r\n \ny\r\n"},
      {"... and a CR and blanks before that line end", crlf_c, "x = 'a\\\n \r \ny\n",
       "x = 'a\\\r\n \r \ny\r\n"},
      {"... a CR and a blank after a CR LF splice", lf_c, "x = '\\\r\n\r \ny\r\n",
       "x = '\\\r\n\r\ny\n"},
      {"... at the end of the file", exact_c, "x = \"a  ", "x = \"a  "},
      {"... after a trigraph splice ended by a CR LF", exact_c, "\"?\?/\r\n  \t\r\n",
       "\"?\?/\r\n  \t\r\n"},
      {"... cut in one reading, spliced in another", trim_c, "' ?\?/ \n\tM\t\n",
       "' ?\?/ \n\tM\t\n"},
      {"... after a CR that ends a splice in another reading", crlf_c, "\"a ?\?/ \r\t\n",
       "\"a ?\?/ \r\t\n"},
      // To GCC a directive's line end ends a raw string, to Clang neither.
      {"a raw string across a directive's line end", fold,
       "#define X R\"(a  \n)\"        x\ny        z;\n",
       "#define X R\"(a  \n)\"        x\ny        z;\n"},
      // Right after a literal, R is a ud-suffix to GCC's C++ (a string
      // literal follows), and begins a raw string to Clang.
      {"a raw string right after a literal", trim, "\"a\"R\"(x  \n)\"  \ny  \n",
       "\"a\"R\"(x  \n)\"  \ny  \n"},
      {"... not after a comment", trim, "\"a\"/**/R\"(x  \n)\"  \ny  \n",
       "\"a\"/**/R\"(x  \n)\"\ny\n"},
      {"... nor on the next line", trim, "\"a\"\nR\"(x  \n)\"  \ny  \n",
       "\"a\"\nR\"(x  \n)\"\ny\n"},
      {"... but after a line splice", trim, "\"a\"\\\nR\"(x  \n)\"  \ny  \n",
       "\"a\"\\\nR\"(x  \n)\"  \ny  \n"},
      // One that names a basic character is a token of its own to Clang
      // (then R"( begins a raw string), part of the identifier to GCC.
      {"a universal character name of a basic character", trim, "\\u0041R\"(a  \n)\"  \ny  \n",
       "\\u0041R\"(a  \n)\"  \ny  \n"},
      {"too few hex digits for a universal character name", trim, "\\u8R\"(a  \n)\"\n",
       "\\u8R\"(a  \n)\"\n"},
      {"C: a quote after digits opens a character", fold_c, "a = 1'2;        b = 'x';\n",
       "a = 1'2;        b = 'x';\n"},
      {"C++: a digit separator", fold, "a = 1'2;        b = 'x';\n", "a = 1'2;\tb = 'x';\n"},
      {"either: both", fold_h, "a = 1'2;        b = 'x';\n", "a = 1'2;        b = 'x';\n"},
      {"either: where the readings meet again it folds", fold_h, "a = 1'2'3;        b = 'x';\n",
       "a = 1'2'3;\t  b = 'x';\n"},
      {"C: import opens no header name", fold_c, "import < 1; s = \"a >        b\";\n",
       "import < 1; s = \"a >        b\";\n"},
      {"C: R opens no raw string", fold_c, "r = R\"x( \" )x\"        ;  s = \"a        b\";\n",
       "r = R\"x( \" )x\"        ;  s = \"a        b\";\n"},
      {"a stray backslash ends a pp-number", fold, "x = 1\\'a        ';\n",
       "x = 1\\'a        ';\n"},
      {"a form feed before a splice's line end", trim, "\"\\\f\n\" R\"(a  \n)\"\n",
       "\"\\\f\n\" R\"(a  \n)\"\n"},
      {"a vertical tab before a splice's line end", fold, "\"a\\ \v\n        b\"\n",
       "\"a\\ \v\n        b\"\n"},
      {"a form feed and a CR that ends a splice", trim, "// a \\\f\r  \n\"b\"\n",
       "// a \\\f\r  \n\"b\"\n"},
      {"a trigraph backslash in a string", fold, "s = \"?\?/\"        \";\n",
       "s = \"?\?/\"        \";\n"},
      {"a trigraph splice", trim, "\"?\?/\n\" R\"(a  \n)\"\n", "\"?\?/\n\" R\"(a  \n)\"\n"},
      {"a trigraph splice ended by a CR", trim, "x = 1; ?\?/ \r  \ny\n", "x = 1; ?\?/ \r  \ny\n"},
      {"... the line after it is text", exact_c, "?\?/\r \n\n", "?\?/\r \n\n"},
      {"a trigraph #", fold, "?\?=include <a        b>\n", "?\?=include <a        b>\n"},
      {"to Clang a backslash, LF and CR are one splice", fold, "\"a\\\n\r        b\"\n",
       "\"a\\\n\r        b\"\n"},
      {"... before a raw string", trim, "R\\\n\r\"(a  \n)\"\n", "R\\\n\r\"(a  \n)\"\n"},
      // The C++ reading with trigraphs met the main one after ?\?>, so the C
      // reading with trigraphs, which parted at the raw string, is no copy
      // of it where it reads a raw string of its own.
      // The C reading without trigraphs met the one with them and went on
      // as one with it; at ?\?' they part again, and the character
      // literal holds the TAB.
      {"a reading without trigraphs that met one with them", expand_h,
       "?\?)\\\r\n?\?=R\"?\?\?\?R\"?\?'lAorJR?\"R\"\r\n\"R\"?\?'orJR?\"?\?\?\?\?\?R\"\t?",
       "?\?)\\\r\n?\?=R\"?\?\?\?R\"?\?'lAorJR?\"R\"\r\n\"R\"?\?'orJR?\"?\?\?\?\?\?R\"\t?"},
      {"a reading that met the main one is not made again from another", fold_h,
       "?\?)\\\n?\?>R\"x\" ?\?=R\"\nx        y;\n", "?\?)\\\n?\?>R\"x\" ?\?=R\"\nx\t y;\n"},
      // To GCC an invalid delimiter ends a raw string's prefix, and a string
      // literal follows; to Clang the bytes up to the next " are a token.
      // At a line end or a backslash before that " they part for good.
      {"an invalid delimiter, then a CR", fold_h, "?\?>R\"\r?\?=R\"\nx        y;\n",
       "?\?>R\"\r?\?=R\"\nx        y;\n"},
      {"an invalid delimiter, then a \"", fold_h, "R\"ab c(\"        x;\n", "R\"ab c(\"\tx;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_all_ways(c.rules, c.in), c.want) << c.name;
}

// The rules for line ends and the end of the file, in pieces of every size:
// each result is the same whole, and tidying it again changes nothing.
TEST(Tidier, LineEndTable) {
  using blanktidy::FinalNewline;
  using blanktidy::LineEnds;
  auto with = [](Rules r, FinalNewline f, LineEnds l = LineEnds::keep, bool trimmed = true) {
    r.final_newline = f;
    r.line_ends = l;
    r.trim = trimmed;
    return r;
  };
  const Rules exact = with(trim(), FinalNewline::exact);
  const Rules add = with(trim(), FinalNewline::add);
  const Rules lf = with(trim(), FinalNewline::keep, LineEnds::lf);
  const Rules crlf = with(trim(), FinalNewline::keep, LineEnds::crlf);
  const Rules keep_blanks = with(trim(), FinalNewline::keep, LineEnds::keep, false);
  const Rules md_exact = with(trim(Language::markdown), FinalNewline::exact);
  const Rules c_exact = with(c_rules(Mode::trim), FinalNewline::exact);
  const Rules c_lf = with(c_rules(Mode::trim), FinalNewline::keep, LineEnds::lf);
  const Rules c_crlf = with(c_rules(Mode::trim), FinalNewline::keep, LineEnds::crlf);
  const Rules fold_all = with(c_rules(Mode::fold), FinalNewline::exact, LineEnds::crlf);
  const Case cases[] = {
      {"exact: empty", exact, "", ""},
      {"exact: one added", exact, "a", "a\n"},
      {"exact: blank lines at the end go", exact, "a\n\n \n\t\r\n  \r\n  ", "a\n"},
      {"exact: inner blank lines stay", exact, "\n a\n\n\tb\n\n", "\n a\n\n\tb\n"},
      {"exact: CR LF file", exact, "a\r\n\r\n\r\n", "a\r\n"},
      {"exact: added of the first line end's kind", exact, "a \r\nb\nc", "a\r\nb\nc\r\n"},
      {"exact: LF where there is none", exact, "a\rb \r", "a\rb\r\n"},
      {"exact: blanks, TABs, CRs and line ends only", exact, " \t\r\n\r\r \n\n\t", ""},
      {"exact: a lone CR is blank", exact, "\r", ""},
      {"exact, Markdown: no hard break before blank lines", md_exact, "a  \r\n  \r\n", "a\r\n"},
      {"exact, Markdown: an open code span before blank lines with CRs", md_exact,
       "`a\t \n\r  \n \r ", "`a\n"},
      {"exact, Markdown: a code block's blanks", md_exact, "    a  \n\n", "    a  \n"},
      {"exact: a YAML scalar that keeps its blank lines",
       with(trim(Language::yaml), FinalNewline::exact), "a: |+\n  x\n\n  \n", "a: |+\n  x\n\n  \n"},
      {"add: a here-document without its delimiter", with(trim(Language::shell), FinalNewline::add),
       "cat <<E\nx  ", "cat <<E\nx  "},
      {"exact, Markdown: the end is trimmed first", md_exact, "a  ", "a\n"},
      {"add: one where missing", add, "a\nb  ", "a\nb\n"},
      {"add: blank lines stay", add, "a\n\n\n", "a\n\n\n"},
      {"add: after a lone CR, of the file's kind", add, "a\r\nb\r", "a\r\nb\r\n"},
      {"add: nothing left by the trim", add, "  \t", ""},
      {"add: empty", add, "", ""},
      {"no trim", keep_blanks, "a  \n\t\r\n  ", "a  \n\t\r\n  "},
      {"no trim, add", with(trim(), FinalNewline::add, LineEnds::keep, false), "a \t", "a \t\n"},
      {"no trim, exact", with(trim(), FinalNewline::exact, LineEnds::keep, false),
       "a \n  \n\t\r\n ", "a \n"},
      {"no trim, LF", with(trim(), FinalNewline::keep, LineEnds::lf, false), "a \r\nb \r \nc\r\r\n",
       "a \nb \r \nc\n"},
      {"LF", lf, "a\r\nb\nc\r\n\r\n", "a\nb\nc\n\n"},
      {"LF after the trim", lf, "a \r \nb\r\r\n", "a\nb\n"},
      {"LF: lone CRs stay", lf, "a\rb\r", "a\rb\r"},
      {"LF, exact", with(trim(), FinalNewline::exact, LineEnds::lf), "a\r", "a\n"},
      {"CR LF", crlf, "a\nb\r\n\nc", "a\r\nb\r\n\r\nc"},
      {"CR LF: a lone CR before stays", crlf, "a\r\r\nb\r\n", "a\r\r\nb\r\n"},
      {"CR LF, exact", with(trim(), FinalNewline::exact, LineEnds::crlf), "a\nb\n\n", "a\r\nb\r\n"},
      {"CR LF, exact: blank only", with(trim(), FinalNewline::exact, LineEnds::crlf), "\n\n", ""},
      {"raw string kept, LF", c_lf, "s = R\"x(a \r\n b  \n)x\";  \r\n",
       "s = R\"x(a \r\n b  \n)x\";\n"},
      {"raw string kept, CR LF", c_crlf, "s = R\"x(a \r\n b  \n)x\";\n",
       "s = R\"x(a \r\n b  \n)x\";\r\n"},
      {"exact: end in a raw string left alone", c_exact, "R\"(a\n\n  \n", "R\"(a\n\n  \n"},
      {"exact: end in a block comment left alone", c_exact, "/* a\n\n", "/* a\n\n"},
      {"exact: end in a string left alone", c_exact, "x\n\n\"a", "x\n\n\"a"},
      {"exact: a line comment is ended", c_exact, "// a  ", "// a\n"},
      {"exact: a literal the end cuts keeps its blanks and its end", c_exact, "1'0'  ", "1'0'  "},
      {"exact: the line after a splice stays", c_exact, "#define A \\\n\n\n", "#define A \\\n\n"},
      {"exact: a splice at the end stays", c_exact, "a \\\n", "a \\\n"},
      {"exact, CR LF, no trim: the line after a trigraph splice that a CR ends stays",
       with(c_rules(Mode::trim), FinalNewline::exact, LineEnds::crlf, false), "?\?/\r \n  ",
       "?\?/\r \r\n  \r\n"},
      {"exact: nothing after a backslash", c_exact, "a \\", "a \\"},
      {"exact: other files have no splices", exact, "a \\\n\n", "a \\\n"},
      {"LF: a splice", c_lf, "#define A \\\r\n  1\r\n", "#define A \\\n  1\n"},
      {"LF: a splice ended by a CR and an empty line", c_lf, "a \\\r\r\nb\r\n", "a \\\r\r\nb\n"},
      {"CR LF: a splice", c_crlf, "a \\\nb\n", "a \\\r\nb\r\n"},
      {"CR LF: the CR added parts the splice from the LF", c_crlf, "a \\\r \nb\n",
       "a \\\r\r\nb\r\n"},
      // To Clang a backslash, LF and CR is one splice, to GCC a splice and a
      // line end: the LF stays bare before a CR (and the rest as it is), and
      // a CR LF stays before a CR.
      {"CR LF: a splice that Clang ends with a CR", c_crlf, "x  \n\"a \\\n\rb\"\n",
       "x\r\n\"a \\\n\rb\"\n"},
      {"LF: a CR LF splice before a CR", c_lf, "\"a \\\r\n\rb\"\"\r\n", "\"a \\\r\n\rb\"\"\n"},
      {"CR LF: a splice at the end", c_crlf, "a \\\n", "a \\\r\n"},
      {"CR LF: a literal cut after a splice and a vertical tab", c_crlf, "\"\\\n\v\n",
       "\"\\\r\n\v\n"},
      {"CR LF: blanks between a splice and a CR", c_crlf, "a \\\n \r\nb\n", "a \\\r\n\r\nb\r\n"},
      {"a blank stays between a splice and a CR LF", c_rules(Mode::trim), "a \\\n \t\r\nb\n",
       "a \\\n \r\nb\n"},
      {"LF: no blank stays between a splice and a CR LF", c_lf, "a \\\n \t\r\nb\n", "a \\\n\nb\n"},
      {"a blank stays between a splice and a CR at the end", c_rules(Mode::trim), "a \\\n \t\r",
       "a \\\n \r"},
      {"LF: the CR of Clang's splice stays", c_lf, "a \\\n\r\nb  \r\n", "a \\\n\r\nb  \r\n"},
      {"LF, exact: a CR LF splice before a CR that ends the file",
       with(c_rules(Mode::trim), FinalNewline::exact, LineEnds::lf), "a \\\r\n\r", "a \\\n\n"},
      {"fold, exact, CR LF", fold_all, "        x\n\"a        b\"\n\n",
       "\tx\r\n\"a        b\"\r\n"},
  };
  for (const Case& c : cases) {
    std::string whole = tidy(c.rules, c.in, {});
    EXPECT_EQ(whole, c.want) << c.name;
    for (std::size_t size = 1; size < c.in.size(); ++size) {
      EXPECT_EQ(tidy(c.rules, c.in, {size}), whole) << c.name << ", pieces of " << size;
    }
    EXPECT_EQ(tidy(c.rules, whole, {1}), whole) << c.name << ", again";
  }
}

// Where the readings of a file that may be C or C++ part and meet again
// near blanks and line ends that the Tidier changes: a second run must change
// nothing, whatever the lexer reads the second time.
TEST(Tidier, TidiedAgainStaysTheSame) {
  using blanktidy::FinalNewline;
  using blanktidy::LineEnds;
  auto rules = [](Mode mode, FinalNewline final_newline, LineEnds line_ends) {
    Rules r{mode, {10, {}}, false, Language::c_or_cpp};
    r.final_newline = final_newline;
    r.line_ends = line_ends;
    return r;
  };
  const struct {
    const char* name;
    Rules rules;
    std::string in;
  } cases[] = {
      {"a C reading with trigraphs meets the main one", rules(Mode::expand, {}, {}),
       "R\"?\?>\nimport\t\n\"\"?\?)R\"\n\tR"},
      {"two splices, one Clang's, LF", rules(Mode::expand, FinalNewline::exact, LineEnds::lf),
       std::string("\\\n\r\\\r\nR\"\\\n\r\nR\"\r\x06")},
      {"a splice, a blank and a CR LF", rules(Mode::expand, FinalNewline::add, LineEnds::lf),
       std::string("\0R\"\\\n \r\nR\"\r\tR", 14)},
      {"a # before a pp-number", rules(Mode::fold, FinalNewline::add, LineEnds::crlf), "#0.u\"\""},
  };
  for (const auto& c : cases) {
    std::string once = tidy_all_ways(c.rules, c.in);
    EXPECT_EQ(tidy(c.rules, once, {}), once) << c.name;
  }
}

// Many blank lines at the end, and before text.
TEST(Tidier, ManyBlankLines) {
  Rules exact = trim();
  exact.final_newline = blanktidy::FinalNewline::exact;
  std::string blank;
  for (int i = 0; i < 100000; ++i) blank += i % 2 ? " \r\n" : "\t\n";
  std::string kept;
  for (int i = 0; i < 100000; ++i) kept += i % 2 ? "\r\n" : "\n";
  EXPECT_EQ(tidy_all_ways(exact, "a\n" + blank), "a\n");
  EXPECT_EQ(tidy_all_ways(exact, "a\n" + blank + "b"), "a\n" + kept + "b\n");
  EXPECT_EQ(tidy_all_ways(exact, blank), "");
}

// A sample of the system's C and C++ headers: 200 of each kind, up to 128 KiB.
std::vector<std::string> system_headers() {
  std::vector<std::string> texts;
  namespace fs = std::filesystem;
  for (const char* root : {"/usr/include", "/usr/include/c++"}) {
    std::error_code ec;
    std::size_t taken = 0;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end && taken < 200;
         it.increment(ec)) {
      if (ec || !it->is_regular_file(ec) || it->file_size(ec) > (1 << 17)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      ++taken;
    }
  }
  return texts;
}

// A GNU tool's output (a command line without its file) on text, through
// a scratch file, or nothing when it cannot run.
std::optional<std::string> gnu_tool(const std::string& tool, const std::string& text) {
  std::string scratch = ::testing::TempDir() + "expand_input_XXXXXX";
  int fd = mkstemp(scratch.data());
  if (fd < 0) return std::nullopt;
  close(fd);
  std::ofstream(scratch, std::ios::binary) << text;
  std::string command = tool + " " + scratch;
  FILE* f = popen(command.c_str(), "r");
  std::string out;
  char buf[65536];
  for (std::size_t n; f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) != 0;) {
    out.append(buf, n);
  }
  bool ok = f != nullptr && pclose(f) == 0;
  std::remove(scratch.c_str());
  if (!ok) return std::nullopt;
  return out;
}

// Folding then expanding gives every line's columns back: the same as
// expanding, and (where no TAB stays in a literal or past the last stop)
// the same as GNU expand of the trimmed text. Folding or expanding twice
// changes nothing, trimming (also with the rules for line ends) keeps the
// literals, and the self-check stays quiet (tidy() checks that).
TEST(Tidier, PropertiesOverSystemHeaders) {
  std::vector<std::string> headers = system_headers();
  if (headers.empty()) GTEST_SKIP() << "no headers in /usr/include";
  struct StopsCase {
    blanktidy::Stops stops;
    const char* expand;  // GNU expand's stops, counted from 0
  };
  for (const StopsCase& sc : {StopsCase{{8, {}}, "8"}, StopsCase{{3, {}}, "3"},
                              StopsCase{{8, {5, 9, 17, 41}}, "4,8,16,40"}}) {
    const Rules fold = c_rules(Mode::fold, sc.stops);
    const Rules expand = c_rules(Mode::expand, sc.stops);
    int compared = 0;
    for (const std::string& text : headers) {
      std::string folded = tidy(fold, text, {});
      std::string expanded = tidy(expand, text, {});
      if (compared < 40 && text.find('\t') != std::string::npos &&
          text.find('\r') == std::string::npos && expanded.find('\t') == std::string::npos) {
        std::optional<std::string> gnu =
            gnu_tool(std::string("expand -t ") + sc.expand, tidy(c_rules(Mode::trim), text, {}));
        if (!gnu) GTEST_SKIP() << "GNU expand does not run";
        ASSERT_EQ(expanded, *gnu);
        ++compared;
      }
      ASSERT_EQ(tidy(expand, folded, {}), expanded);
      ASSERT_EQ(tidy(fold, expanded, {}), folded);
      ASSERT_EQ(tidy(fold, folded, {}), folded);
      ASSERT_EQ(tidy(expand, expanded, {}), expanded);
      ASSERT_EQ(testing_support::literal_hashes(folded), testing_support::literal_hashes(text));
    }
  }
  std::mt19937 rng(7);
  Rules ends = c_rules(Mode::trim);
  ends.final_newline = blanktidy::FinalNewline::exact;
  for (const std::string& text : headers) {
    std::string trimmed = tidy(c_rules(Mode::trim), text, {});
    ASSERT_EQ(tidy(c_rules(Mode::trim), trimmed, {}), trimmed);
    ASSERT_EQ(testing_support::literal_hashes(trimmed), testing_support::literal_hashes(text));
    // Line ends either way, and back.
    for (auto kind : {blanktidy::LineEnds::crlf, blanktidy::LineEnds::lf}) {
      ends.line_ends = kind;
      std::string converted = tidy(ends, text, {});
      ASSERT_EQ(tidy(ends, converted, {}), converted);
      ASSERT_EQ(testing_support::literal_hashes(converted), testing_support::literal_hashes(text));
    }
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 16; ++i) sizes.push_back(rng() % 3000 + 1);
    ASSERT_EQ(tidy(c_rules(Mode::fold), text, sizes), tidy(c_rules(Mode::fold), text, {}));
  }
}

// The indentation alone, over headers where no line begins inside a literal
// (no raw string, no line splice) and no CR moves the column back: the same
// as GNU expand --initial and unexpand --first-only of the trimmed text.
// Folding then expanding is expanding, and the literals stay.
TEST(Tidier, IndentationOverSystemHeaders) {
  std::vector<std::string> headers = system_headers();
  if (headers.empty()) GTEST_SKIP() << "no headers in /usr/include";
  for (std::uint64_t width : {8, 3}) {
    Rules fold = c_rules(Mode::fold, {width, {}});
    Rules expand = c_rules(Mode::expand, {width, {}});
    fold.indent_only = expand.indent_only = true;
    const std::string stops = " -t " + std::to_string(width);
    int compared = 0;
    for (const std::string& text : headers) {
      std::string folded = tidy(fold, text, {});
      std::string expanded = tidy(expand, text, {});
      ASSERT_EQ(tidy(expand, folded, {}), expanded);
      ASSERT_EQ(tidy(fold, folded, {}), folded);
      ASSERT_EQ(testing_support::literal_hashes(folded), testing_support::literal_hashes(text));
      ASSERT_EQ(testing_support::literal_hashes(expanded), testing_support::literal_hashes(text));
      if (compared == 40 || text.find_first_of('\r') != std::string::npos ||
          text.find("R\"") != std::string::npos || text.find("\\\n") != std::string::npos) {
        continue;
      }
      std::string trimmed = tidy(c_rules(Mode::trim), text, {});
      std::optional<std::string> gnu_expanded = gnu_tool("expand --initial" + stops, trimmed);
      std::optional<std::string> gnu_folded = gnu_tool("unexpand --first-only" + stops, trimmed);
      if (!gnu_expanded || !gnu_folded) GTEST_SKIP() << "GNU expand or unexpand does not run";
      ASSERT_EQ(expanded, *gnu_expanded);
      ASSERT_EQ(folded, *gnu_folded);
      ++compared;
    }
    EXPECT_EQ(compared, 40);
  }
}

// Long runs held exactly (counts of many bytes) come out as they went in;
// so does one of 200,000 stretches, held partly in a temporary file and read
// back in blocks that split the counts of two bytes.
TEST(Tidier, LongMixedRuns) {
  std::string run = std::string(40, ' ') + std::string(4064, '\t') + " " + std::string(70000, ' ') +
                    "\r" + std::string(33, '\t');
  std::string many;
  for (int i = 0; i < 100000; ++i) many += std::string(32 + i % 9, ' ') + "\t";
  for (const Rules& rules : {trim(), c_rules(Mode::fold, {8, {3}})}) {
    EXPECT_EQ(tidy(rules, "x" + run + "y\n", {}), "x" + run + "y\n");
    EXPECT_EQ(tidy(rules, "x" + run + "\n", {}), "x\r\n");
    EXPECT_EQ(tidy(rules, "x" + many + "y\n", {}), "x" + many + "y\n");
    EXPECT_EQ(tidy(rules, "x" + many + "\r\n", {}), "x\r\n");
  }
}

// A run of alternating blanks and TABs (one stretch a byte, the worst case
// of the exact copy) of 8 MiB, in pieces: the memory that holds it stays
// the same, and it comes out whole before text and goes at a line end.
// Markdown, C with bit 7 stripped (0xA0 and 0x89 are a blank and a TAB),
// a string of C when folding, and blank lines (CRs and LFs alternating)
// held at the end of a file for FinalNewline::exact.
TEST(Tidier, AlternatingRunInBoundedMemory) {
  // Compares the output with an expected text of prefix, n copies of a pair
  // and suffix as it comes, without storing either.
  class Expect final : public blanktidy::Sink {
   public:
    Expect(std::string prefix, std::string pair, std::uint64_t n, std::string suffix)
        : prefix_(std::move(prefix)), pair_(std::move(pair)), n_(n), suffix_(std::move(suffix)) {
      for (int i = 0; i < 32 * 1024; ++i) pattern_ += pair_;
    }
    void write(const char* data, std::size_t n) override {
      while (n != 0) {
        std::size_t k = 1;
        std::uint64_t in_pairs = at_ - prefix_.size();
        if (at_ >= prefix_.size() && in_pairs < 2 * n_) {  // a block at a time
          k = static_cast<std::size_t>(
              std::min<std::uint64_t>({n, 2 * n_ - in_pairs, pattern_.size() - 1}));
          equal_ = equal_ && std::memcmp(data, pattern_.data() + in_pairs % 2, k) == 0;
        } else {
          equal_ = equal_ && *data == at(at_);
        }
        data += k;
        n -= k;
        at_ += k;
      }
    }
    bool whole() const { return equal_ && at_ == prefix_.size() + 2 * n_ + suffix_.size(); }

   private:
    char at(std::uint64_t i) const {
      if (i < prefix_.size()) return prefix_[i];
      i -= prefix_.size();
      if (i < 2 * n_) return pair_[i % 2];
      i -= 2 * n_;
      return i < suffix_.size() ? suffix_[i] : '\0';
    }
    std::string prefix_, pair_, pattern_;
    std::uint64_t n_;
    std::string suffix_;
    std::uint64_t at_ = 0;
    bool equal_ = true;
  };
  Rules strip = trim(Language::c);
  strip.strip_bit7 = true;
  Rules exact = trim();
  exact.final_newline = blanktidy::FinalNewline::exact;
  struct Long {
    const char* name;
    Rules rules;
    std::string pair;  // as it goes in
    std::string prefix;
    std::string suffix;  // text after the run
    bool cut = false;    // a line end after the run cuts a literal: the run stays
  };
  const Long cases[] = {
      {"Markdown", trim(Language::markdown), " \t", "a", "b\n"},
      {"C, bit 7", strip, "\xa0\x89", "a", "b\n"},
      {"a string, folding", c_rules(Mode::fold), " \t", "s = \"", "\";\n", true},
      {"blank lines at the end", exact, "\n\r", "a", "b\n"},
  };
  constexpr std::uint64_t kPairs = std::uint64_t{4} << 20;  // 8 MiB, 32 times the bound
  const std::string piece = [&] {
    std::string p;
    for (int i = 0; i < 64 * 1024; ++i) p += " \t";
    return p;
  }();
  for (const Long& c : cases) {
    std::string pieces;
    for (std::size_t i = 0; i < piece.size(); i += 2) pieces += c.pair;
    std::string out_pair = c.rules.strip_bit7 ? " \t" : c.pair;
    for (bool text_after : {true, false}) {
      std::uint64_t pairs = text_after ? kPairs : kPairs / 16;
      blanktidy::Tidier t(c.rules);
      Expect out(c.prefix, out_pair, text_after || c.cut ? pairs : 0, text_after ? c.suffix : "\n");
      t.feed(c.prefix, out);
      std::size_t most = 0;
      for (std::uint64_t fed = 0; fed < pairs; fed += pieces.size() / 2) {
        t.feed(pieces, out);
        most = std::max(most, t.held_memory());
      }
      t.feed(text_after ? c.suffix : "\n", out);
      t.finish(out);
      EXPECT_LE(most, std::size_t{256} << 10) << c.name;
      EXPECT_TRUE(out.whole()) << c.name << (text_after ? ", text after" : ", line end");
      EXPECT_EQ(t.spill_error(), 0) << c.name;
      EXPECT_EQ(t.literal_fault(), nullptr) << c.name;
    }
  }
}

// A temporary file for a long run that cannot be written (past the file
// size limit here) is reported, for the caller to leave the file alone.
TEST(Tidier, LongRunSpillFailureReported) {
  std::string run;
  for (int i = 0; i < 256 * 1024; ++i) run += " \t";
  blanktidy::Tidier t(trim(Language::markdown));
  {
    testing_support::FileSizeLimit limit(1000);
    testing_support::StringSink out;
    t.feed("a" + run + "b\n", out);
    t.finish(out);
  }
  EXPECT_EQ(t.spill_error(), EFBIG);
}

}  // namespace
