// Driving blanktidy's Tidier and lexer on strings, for its tests and fuzzer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "blanktidy/languages/lex.h"
#include "blanktidy/tidy.h"

namespace testing_support {

class StringSink final : public blanktidy::Sink {
 public:
  void write(const char* data, std::size_t n) override { text.append(data, n); }
  std::string text;
};

struct Tidied {
  std::string text;
  bool literal_fault = false;
};

// Tidies text handed over in pieces that end at the given offsets
// (ascending), and at the end.
inline Tidied tidy_pieces(const blanktidy::Rules& rules, std::string_view text,
                          const std::vector<std::size_t>& cuts,
                          blanktidy::Lexing lexing = blanktidy::Lexing::skip_ahead) {
  blanktidy::Tidier t(rules, lexing);
  StringSink out;
  std::size_t pos = 0;
  for (std::size_t cut : cuts) {
    t.feed(text.substr(pos, cut - pos), out);
    pos = cut;
  }
  t.feed(text.substr(pos), out);
  t.finish(out);
  return {std::move(out.text), t.literal_fault() != nullptr};
}

// A text's literals in order, each as its hash, length and line.
inline std::vector<std::array<std::uint64_t, 3>> literal_hashes(
    std::string_view text, blanktidy::Dialect dialect = blanktidy::Dialect::cpp,
    bool skip_ahead = true) {
  std::vector<std::array<std::uint64_t, 3>> out;
  blanktidy::Lexer lexer(
      [](void* self, const blanktidy::Literal& l) {
        static_cast<std::vector<std::array<std::uint64_t, 3>>*>(self)->push_back(
            {l.hash, l.length, l.line});
      },
      &out, dialect, skip_ahead);
  lexer.feed(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return out;
}

}  // namespace testing_support
