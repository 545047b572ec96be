// The fast path of plain trimming against its oracle, the Tidier: every short
// text of blanks, TABs, CRs, LFs and letters (and for C and C++ the bytes that
// lexing turns on), in pieces of every small size, comes out of both the same.
#include "blanktidy/fast_trim.h"

#include <gtest/gtest.h>

#include <string>

#include "all_strings.h"
#include "tidy_support.h"

namespace {

using blanktidy::Language;
using blanktidy::Rules;

using testing_support::StringSink;

std::string by_tidier(const Rules& rules, const std::string& text) {
  return testing_support::tidy_pieces(rules, text, {}).text;
}

// What blanktidy does: the Tidier when a C or C++ text needs it, else FastTrim.
std::string by_fast_trim(const Rules& rules, const std::string& text, std::size_t piece) {
  if (blanktidy::lexed(rules.language)) {
    blanktidy::LexerNeeded scan;
    for (std::size_t pos = 0; pos < text.size(); pos += piece) {
      scan.feed(std::string_view(text).substr(pos, piece));
    }
    if (scan.finish()) return by_tidier(rules, text);
  }
  StringSink out;
  blanktidy::FastTrim fast([&](std::uint64_t at, std::uint64_t n, blanktidy::Sink& sink) {
    sink.write(text.data() + at, n);
  });
  for (std::size_t pos = 0; pos < text.size(); pos += piece) {
    fast.feed(std::string_view(text).substr(pos, piece), out);
  }
  fast.finish(out);
  return out.text;
}

// Every text of up to length bytes over the alphabet, in pieces of 1, 2, 3
// and 64 bytes.
void expect_agreement(Language language, std::string_view alphabet, std::size_t length) {
  Rules rules;
  rules.language = language;
  ASSERT_TRUE(blanktidy::plain_trim(rules));
  testing_support::for_each_string(alphabet, length, [&](const std::string& text) {
    std::string want = by_tidier(rules, text);
    for (std::size_t piece : {1, 2, 3, 64}) {
      ASSERT_EQ(by_fast_trim(rules, text, piece), want) << testing::PrintToString(text) << piece;
    }
  });
}

TEST(FastTrim, AgreesWithTheTidier) {
  expect_agreement(Language::other, " \t\r\na", 8);
  // C and C++ with what the lexer sees: raw strings, splices, literals, comments.
  expect_agreement(Language::c_or_cpp, " \t\r\na\\\"R'/*", 5);
  expect_agreement(Language::c_or_cpp, " \t\r\n\\\"R(", 6);
  // Form feeds and vertical tabs in a splice, trigraphs.
  expect_agreement(Language::c_or_cpp, " \r\n\\\f\v", 6);
  expect_agreement(Language::c_or_cpp, " \r\n?/\\R\"(", 5);
}

TEST(FastTrim, OnlyForPlainTrimming) {
  Rules rules;
  rules.language = Language::markdown;
  EXPECT_FALSE(blanktidy::plain_trim(rules));
  rules = Rules();
  rules.strip_bit7 = true;
  EXPECT_FALSE(blanktidy::plain_trim(rules));
  for (blanktidy::Mode mode : {blanktidy::Mode::fold, blanktidy::Mode::expand}) {
    rules = Rules();
    rules.mode = mode;
    EXPECT_FALSE(blanktidy::plain_trim(rules));
  }
}

}  // namespace
