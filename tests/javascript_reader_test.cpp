// JavaScript, TypeScript and TSX through the Tidier: which blanks at a line
// end are a literal's, each case fed whole, byte by byte and in random
// pieces. javascript_oracle checks the same on real code against the
// TypeScript compiler's parser.
#include <gtest/gtest.h>

#include <string>

#include "blanktidy/languages/javascript.h"
#include "blanktidy/tidy.h"
#include "tidy_all_ways.h"

namespace {

using blanktidy::Language;
using blanktidy::Rules;
using testing_support::tidy_all_ways;

struct Case {
  const char* name;
  Language language;
  std::string in;
  std::string want;
};

constexpr Language js = Language::javascript;
constexpr Language ts = Language::typescript;
constexpr Language tsx = Language::tsx;

template <std::size_t N>
void run(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    Rules rules{blanktidy::Mode::trim, {}, false, c.language};
    EXPECT_EQ(tidy_all_ways(rules, c.in), c.want) << c.name;
  }
}

TEST(JavaScriptReader, Literals) {
  const Case cases[] = {
      {"code and comments are trimmed", js, "a = 1;  \n// c  \n/* b  \n \t */  \n",
       "a = 1;\n// c\n/* b\n \t */\n"},
      {"a template keeps its line ends", js, "x = `a  \nb\t\n`;  \n", "x = `a  \nb\t\n`;\n"},
      {"a substitution holds code, strings, braces and templates", js,
       "x = `a ${ f(`b  \n`) + '}' + {c: 1}.c }  \nd  \n`;  \n",
       "x = `a ${ f(`b  \n`) + '}' + {c: 1}.c }  \nd  \n`;\n"},
      {"a substitution's own line ends are code", js, "x = `${a  \n}  \n`;  \n",
       "x = `${a\n}  \n`;\n"},
      {"escapes: \\` and \\${ end nothing", js, "x = `\\` \\${  \n`  \ny  \n",
       "x = `\\` \\${  \n`\ny\n"},
      {"a string's continuation leaves no blank at its line end", js, "s = 'a  \\\nb';  \n",
       "s = 'a  \\\nb';\n"},
      {"and with CR LF", js, "s = \"a\\\r\nb\";  \r\nc  \n", "s = \"a\\\r\nb\";\r\nc\n"},
      {"a backslash, then blanks: the string is cut, kept from there", js,
       "a  \ns = 'a\\  \nb';  \nc  \n", "a\ns = 'a\\  \nb';  \nc  \n"},
      {"a string cut without a backslash: kept from there", js, "a  \ns = \"b  \nc  \n",
       "a\ns = \"b  \nc  \n"},
      {"a template open at the end", js, "a  \nx = `b  ", "a\nx = `b  "},
      {"a line comment ends at a CR", js, "// c \r`x  \n`  \n", "// c \r`x  \n`\n"},
      {"and at U+2028", js, "// c\xe2\x80\xa8`x  \n`  \n", "// c\xe2\x80\xa8`x  \n`\n"},
      {"#! line", js, "#!/usr/bin/env node '  \nx  \n", "#!/usr/bin/env node '\nx\n"},
      {"#! line after a byte order mark", js, "\xef\xbb\xbf#!node '  \nx  \n",
       "\xef\xbb\xbf#!node '\nx\n"},
      {"a # elsewhere opens no comment", js, "a\n#!x`  \n`\n", "a\n#!x`  \n`\n"},
  };
  run(cases);
}

// A `/` after an operand divides; elsewhere it opens a regular expression,
// whose quotes and backticks open nothing. Each case goes wrong (keeps the
// blanks, or trims a template) if the / is read the other way.
TEST(JavaScriptReader, RegexOrDivision) {
  const Case cases[] = {
      {"after =", js, "r = /'  /;  \nt = `x  \n`\n", "r = /'  /;\nt = `x  \n`\n"},
      {"after a name", js, "a = b / 2; s = '/`'  \ny  \n", "a = b / 2; s = '/`'\ny\n"},
      {"after a number", js, "a = 1.5 / 2; s = '/`'  \ny  \n", "a = 1.5 / 2; s = '/`'\ny\n"},
      {"after ) of a call", js, "x = f(a) / 2; s = '/`'  \ny  \n", "x = f(a) / 2; s = '/`'\ny\n"},
      {"after ) of if", js, "if (a) /`/.test(b);  \nc  \n", "if (a) /`/.test(b);\nc\n"},
      {"after ]", js, "x = a[0] / 2; s = '/`'  \ny  \n", "x = a[0] / 2; s = '/`'\ny\n"},
      {"after a keyword", js, "x = typeof /`/;  \nreturn /'/  \n", "x = typeof /`/;\nreturn /'/\n"},
      {"after a property named like a keyword", js, "n = a.in / 2; s = '/`'  \ny  \n",
       "n = a.in / 2; s = '/`'\ny\n"},
      {"after ++", js, "i++ / 2; s = '/`'  \ny = ++/`/.lastIndex  \n",
       "i++ / 2; s = '/`'\ny = ++/`/.lastIndex\n"},
      {"after } of a block", js, "{}\n/`/.test(a)  \nb  \n", "{}\n/`/.test(a)\nb\n"},
      {"after } of an object", js, "x = {} / 2; s = '/`'  \ny  \n", "x = {} / 2; s = '/`'\ny\n"},
      {"after ... of a spread", js, "f(.../`/.exec(a));  \ny  \n", "f(.../`/.exec(a));\ny\n"},
      {"after TypeScript's non-null assertion", ts, "x = a! / 2; s = '/`'  \ny = a != /`/  \n",
       "x = a! / 2; s = '/`'\ny = a != /`/\n"},
      {"after =>", js, "f = () => /`/  \ny  \n", "f = () => /`/\ny\n"},
      {"a class holds a /", js, "r = /[/`]/;  \ny  \n", "r = /[/`]/;\ny\n"},
      {"an escaped /", js, "r = /\\/`/;  \ny  \n", "r = /\\/`/;\ny\n"},
      {"a regular expression cut by a line end: kept from there", js, "a  \nr = /b  \nc  \n",
       "a\nr = /b  \nc  \n"},
  };
  run(cases);
}

// JSX text drops the white space around its line ends, so it is trimmed;
// its quotes and backticks open nothing. A quoted attribute value holds its
// line ends.
TEST(JavaScriptReader, Jsx) {
  const Case cases[] = {
      {"text is trimmed, its quotes are text", js, "x = <p>Don't  \n  use `this`  \n</p>;  \n",
       "x = <p>Don't\n  use `this`\n</p>;\n"},
      {"an attribute's quoted value keeps its line ends", js,
       "x = <a title=\"x  \ny\" b='\\'>  \n</a>;  \n", "x = <a title=\"x  \ny\" b='\\'>\n</a>;\n"},
      {"expressions in attributes and children", tsx,
       "x = <A b={'}'}>{a ? <B c={`d  \n`}/> : 'e'}  \n</A>;  \n",
       "x = <A b={'}'}>{a ? <B c={`d  \n`}/> : 'e'}\n</A>;\n"},
      {"an element in an attribute's value", js, "x = <A b={<c></c>}  \n/>;  \ny  \n",
       "x = <A b={<c></c>}\n/>;\ny\n"},
      {"a fragment, nested elements, then code", js,
       "f = () => <>a  \n<b.c>d's  \n</b.c></>  \ns = '`'  \n",
       "f = () => <>a\n<b.c>d's\n</b.c></>\ns = '`'\n"},
      {"a comment in a tag", js, "x = <a // c  \n b='x  \n'/>;  \n",
       "x = <a // c\n b='x  \n'/>;\n"},
      {"<< shifts", js, "x = (1 << 2);  \ny  \n", "x = (1 << 2);\ny\n"},
      {"a < after an operand compares", js, "if (a <b) s = '`'  \nx  \n", "if (a <b) s = '`'\nx\n"},
      {"TypeScript has no JSX: <T> asserts a type", ts, "a = <T>`b  \n`;  \n", "a = <T>`b  \n`;\n"},
      {"TSX does", tsx, "a = <T>`b  \n</T>;  \n", "a = <T>`b\n</T>;\n"},
      {"TSX type parameters: <T,>", tsx, "f = <T,>(x: T) => `a  \n`;  \n",
       "f = <T,>(x: T) => `a  \n`;\n"},
      {"<T extends U>", tsx, "f = <T extends U>(x: T) => `a  \n`;  \n",
       "f = <T extends U>(x: T) => `a  \n`;\n"},
      {"<T = U>", tsx, "f = <T = U>(x: T) => `a  \n`;  \n", "f = <T = U>(x: T) => `a  \n`;\n"},
      {"but an attribute named extends is one", tsx, "x = <a extends='b  \n'/>;  \n",
       "x = <a extends='b  \n'/>;\n"},
      {"a byte that no tag holds: kept from there", js, "a  \nx = <a (b)>  \nc  \n",
       "a\nx = <a (b)>  \nc  \n"},
  };
  run(cases);
}

// Brackets are matched; one closed by another kind, or nested past the
// bound, keeps every line end from there.
TEST(JavaScriptReader, Nesting) {
  const std::string deep(blanktidy::JavaScriptReader::kDepth + 1, '(');
  const std::string fits(blanktidy::JavaScriptReader::kDepth, '[');
  const Case cases[] = {
      {"closed by another kind", js, "a  \nf(]  \nc  \n", "a\nf(]  \nc  \n"},
      {"a } with nothing open", js, "a  \n}  \nc  \n", "a\n}  \nc  \n"},
      {"deeper than the bound", js, "a  \n" + deep + "  \nc  \n", "a\n" + deep + "  \nc  \n"},
      {"as deep as the bound", js, fits + "  \nc  \n", fits + "\nc\n"},
  };
  run(cases);
}

// --fold and --expand change the blanks and TABs of code and comments (the
// code of a ${} too), never those of a template's text, a string, a
// regular expression or JSX text.
TEST(JavaScriptReader, FoldAndExpand) {
  Rules fold{blanktidy::Mode::fold, {}, false, js};
  Rules expand{blanktidy::Mode::expand, {}, false, js};
  const std::string eight(8, ' ');
  const std::string text = eight + "a = `x\n" + eight + "${" + eight + "b}\n`;\n" + eight + "// c" +
                           eight + "d\n" + "x = <p>\n" + eight + "t\n</p>;\n" + "s = 'a\\\n" +
                           eight + "b';\n" + "r = /" + eight + "/;\n";
  const std::string folded = tidy_all_ways(fold, text);
  EXPECT_EQ(folded, "\ta = `x\n" + eight + "${\t  b}\n`;\n" + "\t// c\t    d\n" + "x = <p>\n" +
                        eight + "t\n</p>;\n" + "s = 'a\\\n" + eight + "b';\n" + "r = /" + eight +
                        "/;\n");
  EXPECT_EQ(tidy_all_ways(expand, folded), text);
}

}  // namespace
