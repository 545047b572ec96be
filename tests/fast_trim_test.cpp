// The fast path of plain trimming against its oracle, the Tidier: every short
// text of blanks, TABs, CRs, LFs and letters, in pieces of every small size,
// comes out of both the same.
#include "blanktidy/fast_trim.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using blanktidy::Language;
using blanktidy::Rules;

class StringSink final : public blanktidy::Sink {
 public:
  void write(const char* data, std::size_t n) override { text.append(data, n); }
  std::string text;
};

std::string by_tidier(const Rules& rules, const std::string& text) {
  blanktidy::Tidier tidier(rules);
  StringSink out;
  tidier.feed(text, out);
  tidier.finish(out);
  return out.text;
}

std::string by_fast_trim(const std::string& text, std::size_t piece) {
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

TEST(FastTrim, AgreesWithTheTidier) {
  const char alphabet[] = {' ', '\t', '\r', '\n', 'a'};
  for (Language language : {Language::other, Language::c_family}) {
    Rules rules;
    rules.language = language;
    ASSERT_TRUE(blanktidy::plain_trim(rules));
    // Every text of up to 8 bytes over the alphabet.
    for (std::size_t length = 0; length <= 8; ++length) {
      std::size_t count = 1;
      for (std::size_t i = 0; i < length; ++i) count *= sizeof alphabet;
      for (std::size_t code = 0; code < count; ++code) {
        std::string text;
        for (std::size_t c = code, i = 0; i < length; ++i, c /= sizeof alphabet) {
          text += alphabet[c % sizeof alphabet];
        }
        std::string want = by_tidier(rules, text);
        for (std::size_t piece : {1, 2, 3, 64}) {
          ASSERT_EQ(by_fast_trim(text, piece), want) << testing::PrintToString(text) << piece;
        }
      }
    }
  }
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
