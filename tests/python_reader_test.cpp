// What the Tidier keeps at the line ends of Python: a table of cases, each
// fed whole, byte by byte and in random pieces, and tidied again. What
// Python's own tokenizer makes of real files is python_oracle's part.
#include <gtest/gtest.h>

#include <string>

#include "blanktidy/languages/python.h"
#include "tidy_all_ways.h"

namespace {

using blanktidy::Language;
using blanktidy::Mode;
using blanktidy::Rules;
using testing_support::tidy_all_ways;

struct Case {
  const char* name;
  std::string in;
  std::string want;
};

template <std::size_t N>
void check(const Case (&cases)[N], Rules python = {Mode::trim, {}, false, Language::python}) {
  for (const Case& c : cases) {
    EXPECT_EQ(tidy_all_ways(python, c.in), c.want) << c.name;
    EXPECT_EQ(tidy_all_ways(python, c.want), c.want) << c.name << ", tidied again";
  }
}

TEST(PythonReader, Strings) {
  const Case cases[] = {
      {"code and comments", "x = 1  \n# it's  \ny = 2\t\n", "x = 1\n# it's\ny = 2\n"},
      {"triple quotes of both kinds", "s = '''a  \nb\t'''  \nt = \"\"\"c \n\"\"\"  \n",
       "s = '''a  \nb\t'''\nt = \"\"\"c \n\"\"\"\n"},
      {"prefixes", "a = rB'''x  \n'''  \nb = U\"\"\"y  \n\"\"\"\n",
       "a = rB'''x  \n'''\nb = U\"\"\"y  \n\"\"\"\n"},
      {"escaped quotes do not close", "s = '''a\\'''  \n'''  \nt = \"\\\"\"  \n",
       "s = '''a\\'''  \n'''\nt = \"\\\"\"\n"},
      {"three quotes close at once", "s = '''a'''''  \nt = 1  \n", "s = '''a'''''\nt = 1\n"},
      {"empty strings", "s = ''  \nt = \"\"  \n", "s = ''\nt = \"\"\n"},
      {"a backslash continues a single-quoted string", "s = 'a  \\\nb'  \n", "s = 'a  \\\nb'\n"},
      {"a comment holds no string", "x = 1 # '''  \ny = 2  \n", "x = 1 # '''\ny = 2\n"},
      {"names before a quote are no prefix", "xf'{'  \nfb'{'  \nur'{'  \n",
       "xf'{'\nfb'{'\nur'{'\n"},
      {"the end of the file", "x = 1  ", "x = 1"},
      {"the end of the file in a string", "s = '''a  ", "s = '''a  "},
  };
  check(cases);
}

// f-strings nest as Python 3.12 reads them: quotes of their own kind and
// braces inside their fields.
TEST(PythonReader, FStrings) {
  const Case cases[] = {
      {"a field holds quotes of its own kind", "f'{x['a']}'  \ns = '''a  \n'''\n",
       "f'{x['a']}'\ns = '''a  \n'''\n"},
      {"a triple-quoted string in a field", "f'{\"a\" + '''b  \n'''}'  \n",
       "f'{\"a\" + '''b  \n'''}'\n"},
      {"a field's line ends stay (an = copies its text)", "f'''{x =  \n}'''  \n",
       "f'''{x =  \n}'''\n"},
      {"brace escapes and a format specifier with a field", "f'{{'  \nf'{x:>{w}}}}'  \nf'}}{{'  \n",
       "f'{{'\nf'{x:>{w}}}}'\nf'}}{{'\n"},
      {"a colon in brackets is no format specifier", "f'{x[1:2]}'  \nf'{d[\"}\"]}'  \n",
       "f'{x[1:2]}'\nf'{d[\"}\"]}'\n"},
      {"a comment in a field", "f'''{x # '}  \n}'''  \n", "f'''{x # '}  \n}'''\n"},
      {"nested f-strings", "f\"{f'{f\"{1}\"}'}\"  \nrf'{x!r:{y}}'  \n",
       "f\"{f'{f\"{1}\"}'}\"\nrf'{x!r:{y}}'\n"},
      {"t-strings", "t'''{x}  \n'''  \nTR'{y['a']}'  \n", "t'''{x}  \n'''\nTR'{y['a']}'\n"},
      {"a named escape is no field", "f'\\N{DASH}{x}'  \n", "f'\\N{DASH}{x}'\n"},
      {"a raw f-string has no named escape", "rf'\\N{\"'\"}'  \n", "rf'\\N{\"'\"}'\n"},
      {"a byte-order mark before the prefix",
       "\xef\xbb\xbf"
       "f'{\"'\"}'  \n",
       "\xef\xbb\xbf"
       "f'{\"'\"}'\n"},
  };
  check(cases);
}

// A lone CR ends a line for Python (and the run that holds one stays), a
// backslash and blanks is an error (a trim would make it join the next line),
// and where the tokenizer stops every line end stays from there on.
TEST(PythonReader, LineEndsAndLosses) {
  const Case cases[] = {
      {"a lone CR in a string", "s = '''a  \r  \n'''  \n", "s = '''a  \r  \n'''\n"},
      {"a lone CR in code", "x = 1  \r  \n", "x = 1  \r  \n"},
      {"a lone CR ends a comment", "# c\rs = '''a  \n'''  \n", "# c\rs = '''a  \n'''\n"},
      {"CR LF", "s = '''a  \r\n'''  \r\n", "s = '''a  \r\n'''\r\n"},
      {"a backslash and a lone CR", "x = (1 + \\\r  \n2)  \n", "x = (1 + \\\r  \n2)\n"},
      {"a backslash and blanks", "x = 1 + \\  \n2  \n", "x = 1 + \\  \n2  \n"},
      {"a backslash last, then a blank line", "x = [1, \\\n   \n2]  \n", "x = [1, \\\n\n2]\n"},
      {"a single-quoted string left open", "s = 'a  \nb  \n", "s = 'a  \nb  \n"},
      {"a backslash and blanks in a single-quoted string", "s = 'a \\  \nb'  \n",
       "s = 'a \\  \nb'  \n"},
      {"a lone } in an f-string", "f'}'  \nx = 1  \n", "f'}'  \nx = 1  \n"},
      {"an encoding of other bytes", "# -*- coding: shift_jis -*-\ns = 1  \n",
       "# -*- coding: shift_jis -*-\ns = 1  \n"},
      {"an encoding of ASCII's",
       "#!/usr/bin/python\n# vim: set fileencoding=latin-1 :  \ns = 1  \n",
       "#!/usr/bin/python\n# vim: set fileencoding=latin-1 :\ns = 1\n"},
  };
  check(cases);
}

// With a final line end added, a CR last in the file comes to end a line
// with it, and a second run finds nothing more to trim.
TEST(PythonReader, FinalLineEndAdded) {
  Rules python{Mode::trim, {}, false, Language::python};
  python.final_newline = blanktidy::FinalNewline::add;
  const Case cases[] = {
      {"a CR last", "x = 1  \r", "x = 1\r\n"},
      {"a lone CR before", "x = 1  \r  \ny = 2  \r", "x = 1  \r  \ny = 2\r\n"},
      {"CRs in a row", "x = 1 \r\r", "x = 1\r\r\n"},
  };
  check(cases, python);
}

// --expand turns TABs into blanks in code and comments, as Python reads them
// (a stop every 8 columns), and leaves those of strings, of f-strings' fields
// and of the indentation after a form feed (Python counts from there).
TEST(PythonReader, Expand) {
  const Rules python{Mode::expand, {}, false, Language::python};
  const Case cases[] = {
      {"code, comments and strings", "if x:\n\ty = '\t'\t# a\tb\n",
       "if x:\n        y = '\t'       # a     b\n"},
      {"triple quotes and fields", "s = '''\n\t'''\nf'{x\t}'\n", "s = '''\n\t'''\nf'{x\t}'\n"},
      {"after a form feed", "\f\tx = 1\n", "\f\tx = 1\n"},
  };
  check(cases, python);
}

// f-strings nested deeper than the reader holds keep everything from there.
TEST(PythonReader, NestingBounded) {
  auto nested = [](std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "f'{";
    s += "1";
    for (std::size_t i = 0; i < depth; ++i) s += "}'";
    return s;
  };
  // Each f-string takes a frame and its field another.
  const std::size_t fits = blanktidy::PythonReader::kDepth / 2;
  const Case cases[] = {
      {"as deep as it holds", nested(fits) + "  \nx = 1  \n", nested(fits) + "\nx = 1\n"},
      {"deeper", nested(fits + 1) + "  \nx = 1  \n", nested(fits + 1) + "  \nx = 1  \n"},
  };
  check(cases);
}

// Other stops than every 8 columns are not Python's: nothing expands; and
// nothing ever folds.
TEST(PythonReader, ExpandAtEightAlone) {
  const std::string text = "if x:\n\ty = 1\t# a\n";
  Rules expand{Mode::expand, {}, false, Language::python};
  expand.stops.interval = 4;
  EXPECT_EQ(tidy_all_ways(expand, text), text);
  Rules fold{Mode::fold, {}, false, Language::python};
  const std::string blanks = "if x:\n        y = 1\n";
  EXPECT_EQ(tidy_all_ways(fold, blanks), blanks);
}

}  // namespace
