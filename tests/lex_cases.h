// Hard cases for the C and C++ lexer: each text and the literals in it. The
// lexer's test checks them, and the comparison with clang's tokenizer runs
// clang over the same texts.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Pairs a short source text with the exact literals a lexer should report for it, held in one
// table that is built in memory and read from no file. A caller walks the table from front to
// back: lex_literals writes each text to a file of its own, named after its position and not its
// label. The first entry becomes case_0.cpp, so an entry put in the middle shifts the file names
// of those behind it. Nothing here runs a lexer; the table is only data, and the comparison is
// left to its users.
struct LexCase {
  const char* name;
  // Ends at its first NUL, as lex_literals streams it as a C string, so a text cannot hold a NUL
  // byte. Some texts deliberately lack a final line end or hold a bare CR, and both must stay as
  // they are.
  const char* text;
  // In order of appearance, with prefix, quotes or angle brackets, and any splice inside left in
  // place. A literal cut by a line end is absent: in 'a "b, "c", "d, 'e' on four lines, only "c"
  // and 'e' are listed. Empty means that no literal is expected, as for the digit separators in
  // 1'000.
  std::vector<std::string> want;  // the literals, each as its bytes
};

// Being inline, the function can be included by several source files of one program, and they all
// share the same table.
inline const std::vector<LexCase>& lex_cases() {
  // Built on the first call and kept until the program ends. Entries are filled by position, and
  // swapping the label and the text would still compile. The \? in one text keeps this file itself
  // from containing a trigraph; the text still gets two plain question marks.
  static const std::vector<LexCase> cases = {
      {"plain kinds",
       "a = \"s\" + 'c' + L\"w\" + u'x' + U'y' + u8\"z\";",
       {"\"s\"", "'c'", "L\"w\"", "u'x'", "U'y'", "u8\"z\""}},
      {"u8 character", "u8'x'", {"u8'x'"}},
      {"escapes", R"("a\"b" '\'' '\\' "\\")", {R"("a\"b")", R"('\'')", R"('\\')", R"("\\")"}},
      {"a double quote as a character", "c == '\"' ? \"a  b\" : 0", {"'\"'", "\"a  b\""}},
      {"raw strings",
       "R\"(a\\\")\" LR\"(x)\" u8R\"(y)\" uR\"(z)\" UR\"(w)\"",
       {"R\"(a\\\")\"", "LR\"(x)\"", "u8R\"(y)\"", "uR\"(z)\"", "UR\"(w)\""}},
      {"raw string with a delimiter and )\" inside",
       "R\"xy(a)\" )x\" b)xy\" \"c\"",
       {"R\"xy(a)\" )x\" b)xy\"", "\"c\""}},
      {"raw string across lines, splices kept", "R\"(a  \\\n  b)\"", {"R\"(a  \\\n  b)\""}},
      {"R as an identifier", "R \"x\" xR\"(y)\" Ru\"z\"", {"\"x\"", "\"(y)\"", "\"z\""}},
      {"line comment hides quotes", "// see src/*.c 'x\n\"a  b\"", {"\"a  b\""}},
      {"block comment hides quotes", "/* \" ' */ \"a  b\" /* \" */", {"\"a  b\""}},
      {"splice continues a line comment", "// a \\\n \"no\"\n\"yes\"", {"\"yes\""}},
      {"splice with blanks after the backslash", "// a \\  \n \"no\"\n\"yes\"", {"\"yes\""}},
      {"splice inside a string", "\"a\\\nb\" \"c\\\r\nd\"", {"\"a\\\nb\"", "\"c\\\r\nd\""}},
      {"splice inside a prefix and a comment opener",
       "u\\\n8\"x\" /\\\n* \"no\" *\\\n/ \"y\"",
       {"u\\\n8\"x\"", "\"y\""}},
      {"a backslash and a blank before text make no splice", "\"a\\ b  \n\"c\"", {"\"c\""}},
      {"a backslash and text in a comment make no splice", "// \\x\n\"a\"", {"\"a\""}},
      {"escaped backslash then a splice", "\"a\\\\\nn\" 'b'", {"\"a\\\\\nn\"", "'b'"}},
      {"digit separators", "1'000 + 0x1'F + 0b1'0 + 1e+5 + 1'e+5'a' + x", {}},
      {"a quote after a pp-number that starts a literal", "1'+'", {"'+'"}},
      {"a quote after an identifier", "x'a' + u8x'b'", {"'a'", "'b'"}},
      {"unterminated literals end at the line", "'a \"b\n\"c\"\n\"d\n'e'", {"\"c\"", "'e'"}},
      {"CR ends a line", "// x\r\"a\" 'b\r'c'", {"\"a\"", "'c'"}},
      {"header names",
       "#include <a  b.h>\n#  /**/ include_next<c>\n#import <d>\n",
       {"<a  b.h>", "<c>", "<d>"}},
      {"header name after a splice and a comment", "#inc\\\nlude /* x */ <a//b>\n", {"<a//b>"}},
      {"quoted header", "#include \"a  b.h\"\n", {"\"a  b.h\""}},
      {"__has_include",
       "#if __has_include(<x y>) && __has_include_next ( <z> )\n",
       {"<x y>", "<z>"}},
      {"module imports",
       "import <a  b>;\n  export import <c  d>;\nexport\nimport <e>;\nx import <f>;\n",
       {"<a  b>", "<c  d>", "<e>"}},
      {"no header name elsewhere", "a < b; x #include <c>\n#define include <d>\n", {}},
      {"%: for #",
       "%:include <a  b>\n %: /**/ import <c>\nx %:include <d>\na %b <e>\n",
       {"<a  b>", "<c>"}},
      {"# after a comment with a line end", "/*\n*/ #include <a>\n", {"<a>"}},
      {"a comment's line end ends no directive",
       "# /*\n*/ include <a  b>\n#include /*\n*/ <c  d>\nx; /*\n*/ #include <e>\n",
       {"<a  b>", "<c  d>"}},
      {"empty character", "'' \"\"", {"''", "\"\""}},
      {"invalid raw delimiter", "R\"a b(x)a b\" \"c\"", {"\"c\""}},
      {"form feeds and vertical tabs before a splice's line end",
       "\"a\\\f\nb\" \"c\\ \v \r\nd\" // e \\\f\n\"no\"\n'f'",
       {"\"a\\\f\nb\"", "\"c\\ \v \r\nd\"", "'f'"}},
      {"a backslash and too few hex digits for a universal character name",
       "\\u8R\"(a  \n)\" \\u123\"b  \" x\\U0001F600\"c\"",
       {"u8R\"(a  \n)\"", "\"b  \"", "\"c\""}},
      // Without trigraphs the raw string is in a character literal, with them
      // (C++14) it is one.
      {"a digit separator, a trigraph, a raw string",
       "int v = 0x1'e?\?'2; const char *s = R\"x(a \n)x\";",
       {}},
      {"a quote that a line end cuts is no literal", "#define X don't  \nS2(X) \"a\"", {"\"a\""}},
      {"a raw string across a directive's line end",
       "#define X R\"(a  \n)\" \"b\"\n\"c\"",
       {"R\"(a  \n)\"", "\"b\"", "\"c\""}},
      {"a raw string right after a literal",
       "\"a\"R\"(x  \n)\" 'b'R\"(y)\"",
       {"\"a\"", "R\"(x  \n)\"", "'b'", "R\"(y)\""}},
      {"a raw string on the line after a literal",
       "\"a\"\nR\"(x  \n)\"",
       {"\"a\"", "R\"(x  \n)\""}},
      {"an invalid raw delimiter up to a quote", "R\"ab c(\" \"d\"", {"\"d\""}},
      {"a lone backslash ends an identifier or a pp-number",
       "1\\'a  ' x\\'b' \\'c' 1\\u00e9'2 'd'",
       {"'a  '", "'b'", "'c'", "'d'"}},
  };
  // A reference to the static table, so pointers into it stay valid after the call.
  return cases;
}

}  // namespace testing_support
