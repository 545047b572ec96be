// The clean-file scan against its oracle, the Tidier: on every short text of
// blanks, TABs, CRs, LFs and letters, in pieces of every size, the scan calls
// a text clean exactly when the trim gives it back unchanged.
#include "blanktidy/trimmed.h"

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

bool trim_keeps(const Rules& rules, const std::string& text) {
  blanktidy::Tidier tidier(rules);
  StringSink out;
  tidier.feed(text, out);
  tidier.finish(out);
  return out.text == text;
}

bool scan_clean(const std::string& text, std::size_t piece) {
  blanktidy::TrimmedScan scan;
  for (std::size_t pos = 0; pos < text.size(); pos += piece) {
    if (!scan.feed(std::string_view(text).substr(pos, piece))) return false;
  }
  return scan.finish();
}

TEST(TrimmedScan, AgreesWithTheTidier) {
  const char alphabet[] = {' ', '\t', '\r', '\n', 'a'};
  for (Language language : {Language::other, Language::c_family}) {
    Rules rules;
    rules.language = language;
    ASSERT_TRUE(blanktidy::plain_trim(rules));
    // Every text of up to 7 bytes over the alphabet.
    for (std::size_t length = 0; length <= 7; ++length) {
      std::size_t count = 1;
      for (std::size_t i = 0; i < length; ++i) count *= sizeof alphabet;
      for (std::size_t code = 0; code < count; ++code) {
        std::string text;
        for (std::size_t c = code, i = 0; i < length; ++i, c /= sizeof alphabet) {
          text += alphabet[c % sizeof alphabet];
        }
        bool want = trim_keeps(rules, text);
        for (std::size_t piece : {1, 2, 3, 64}) {
          ASSERT_EQ(scan_clean(text, piece), want) << testing::PrintToString(text) << piece;
        }
      }
    }
  }
}

TEST(TrimmedScan, OnlyForPlainTrimming) {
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
