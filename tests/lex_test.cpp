// The lexer on hard cases: the literals it must find, each as its bytes.
#include "blanktidy/lex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> literals(std::string_view text) {
  struct Found {
    std::string_view text;
    std::vector<std::string> out;
  } found{text, {}};
  blanktidy::Lexer lexer(
      [](void* self, const blanktidy::Literal& l) {
        Found& f = *static_cast<Found*>(self);
        f.out.emplace_back(f.text.substr(l.begin, l.end - l.begin));
      },
      &found);
  for (char c : text) lexer.step(static_cast<unsigned char>(c));
  return found.out;
}

struct Case {
  const char* name;
  const char* text;
  std::vector<std::string> want;
};

TEST(Lexer, HardCases) {
  const Case cases[] = {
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
      {"no header name elsewhere", "a < b; x #include <c>\n#define include <d>\n", {}},
      {"# after a comment with a line end", "/*\n*/ #include <a>\n", {"<a>"}},
      {"empty character", "'' \"\"", {"''", "\"\""}},
      {"invalid raw delimiter", "R\"a b(x)a b\" \"c\"", {"\"c\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(literals(c.text), c.want) << c.name;
}

}  // namespace
