// The lexer on hard cases: the literals it must find, each as its bytes.
#include "blanktidy/languages/lex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex_cases.h"

namespace {

// The literals found, each as its bytes: stepped byte by byte, or fed in
// spans (the Tidier's way).
std::vector<std::string> literals(std::string_view text, bool spans,
                                  blanktidy::Dialect dialect = blanktidy::Dialect::cpp) {
  struct Found {
    std::string_view text;
    std::vector<std::string> out;
  } found{text, {}};
  blanktidy::Lexer lexer(
      [](void* self, const blanktidy::Literal& l) {
        Found& f = *static_cast<Found*>(self);
        f.out.emplace_back(f.text.substr(l.begin, l.end - l.begin));
      },
      &found, dialect);
  if (spans) {
    lexer.feed(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  } else {
    for (char c : text) lexer.step(static_cast<unsigned char>(c));
  }
  return found.out;
}

TEST(Lexer, HardCases) {
  for (const testing_support::LexCase& c : testing_support::lex_cases()) {
    EXPECT_EQ(literals(c.text, false), c.want) << c.name;
    EXPECT_EQ(literals(c.text, true), c.want) << c.name;
  }
}

// C: no digit separators, raw strings or module imports.
TEST(Lexer, C) {
  const testing_support::LexCase cases[] = {
      {"a quote after digits", "1'2' + 0x1'F'", {"'2'", "'F'"}},
      {"R is a name", "R\"(a)\" u8R\"x\"", {"\"(a)\"", "\"x\""}},
      {"import is a name", "import <a  b>;\n#import <c>\n", {"<c>"}},
  };
  for (const testing_support::LexCase& c : cases) {
    EXPECT_EQ(literals(c.text, false, blanktidy::Dialect::c), c.want) << c.name;
    EXPECT_EQ(literals(c.text, true, blanktidy::Dialect::c), c.want) << c.name;
  }
}

}  // namespace
