// The Tidier's rules as a table of cases, each fed whole, byte by byte and
// in random pieces.
#include "blanktidy/tidy.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using blanktidy::Language;
using blanktidy::Mode;
using blanktidy::Rules;

class StringSink final : public blanktidy::Sink {
 public:
  void write(const char* data, std::size_t n) override { text.append(data, n); }
  std::string text;
};

// Tidies text handed over in pieces of the given sizes (the last one repeats).
std::string tidy(const Rules& rules, std::string_view text, const std::vector<std::size_t>& sizes) {
  blanktidy::Tidier t(rules);
  StringSink out;
  std::size_t i = 0;
  for (std::size_t pos = 0; pos < text.size(); ++i) {
    std::size_t n = sizes.empty() ? text.size() : sizes[std::min(i, sizes.size() - 1)];
    t.feed(text.substr(pos, n), out);
    pos += n;
  }
  t.finish(out);
  EXPECT_EQ(t.literal_fault(), nullptr);
  return out.text;
}

// Whole, 1-byte pieces and random pieces must agree.
std::string tidy_all_ways(const Rules& rules, std::string_view text) {
  std::string whole = tidy(rules, text, {});
  EXPECT_EQ(tidy(rules, text, {1}), whole);
  std::mt19937 rng(42);
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 64; ++i) sizes.push_back(rng() % 7 + 1);
  EXPECT_EQ(tidy(rules, text, sizes), whole);
  return whole;
}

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
      {"blanks before CR at the end stay", trim(), "a  \r", "a  \r"},
      {"end of file", trim(), "a\n \t ", "a\n"},
      {"inner blanks stay", trim(), "a \t b\n", "a \t b\n"},
      {"Markdown hard line break", trim(Language::markdown), "a    \nb  \r\nc \n",
       "a  \nb  \r\nc\n"},
      {"Markdown: TABs before the blanks go", trim(Language::markdown), "a\t  \n", "a  \n"},
      {"Markdown: blanks before a TAB go", trim(Language::markdown), "a  \t\n", "a\n"},
      {"Markdown: blank lines and the end", trim(Language::markdown), "   \na   ", "\na"},
      {"other files keep no hard break", trim(), "a    \n", "a\n"},
      {"bit 7 first", strip, "a\xa0\x8a\xe1", "a\na"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_all_ways(c.rules, c.in), c.want) << c.name;
}

TEST(LanguageFor, Names) {
  for (const char* name :
       {"a.c", "a.h", "a.cc", "a.cp", "a.cpp", "a.cxx", "a.c++", "a.C", "a.hh", "a.hpp", "a.hxx",
        "a.h++", "a.inl", "a.ipp", "a.tpp", "a.tcc", "dir.md/x.c"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::c_family) << name;
  }
  for (const char* name : {"README.md", "a.markdown", "x.c/README.md"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::markdown) << name;
  }
  for (const char* name : {"a.H", "a.CPP", "Makefile", "a.c.orig", "c", ".c", "a.MD", "dir.c/x"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::other) << name;
  }
}

}  // namespace
