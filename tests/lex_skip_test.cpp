// The lexer's skip-ahead path against the plain lexer, which steps every
// byte: the same literals (every field) and the same Tidier output, over
// system headers, the hard cases and random texts of the bytes that matter,
// in pieces of many sizes. Built also without AVX2 and without SIMD.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blanktidy/languages/lex.h"
#include "blanktidy/tidy.h"
#include "lex_cases.h"
#include "tidy_support.h"

namespace {

using blanktidy::Language;
using blanktidy::Lexing;
using blanktidy::Mode;

constexpr std::size_t kPieces[] = {1, 2, 3, 7, 64, 4096, 0};  // 0: whole

using Fields = std::array<std::uint64_t, 6>;

// The languages and the dialects they lex in.
constexpr std::pair<Language, blanktidy::Dialect> kLanguages[] = {
    {Language::c, blanktidy::Dialect::c},
    {Language::cpp, blanktidy::Dialect::cpp},
    {Language::c_or_cpp, blanktidy::Dialect::either}};

std::vector<Fields> literals(std::string_view text, blanktidy::Dialect dialect, std::size_t piece,
                             bool skip_ahead) {
  std::vector<Fields> out;
  blanktidy::Lexer lexer(
      [](void* self, const blanktidy::Literal& l) {
        static_cast<std::vector<Fields>*>(self)->push_back(
            {l.begin, l.end, l.line, l.column, l.hash, l.length});
      },
      &out, dialect, skip_ahead);
  if (piece == 0) piece = std::max<std::size_t>(text.size(), 1);
  for (std::size_t pos = 0; pos < text.size(); pos += piece) {
    std::size_t n = std::min(piece, text.size() - pos);
    lexer.feed(reinterpret_cast<const unsigned char*>(text.data() + pos), n);
  }
  return out;
}

// The modes, and the rules for the end of a file and for line ends, which
// ask where a run at the end began.
struct Variant {
  Mode mode;
  blanktidy::FinalNewline final_newline = blanktidy::FinalNewline::keep;
  blanktidy::LineEnds line_ends = blanktidy::LineEnds::keep;
};
constexpr Variant kVariants[] = {
    {Mode::fold},
    {Mode::expand},
    {Mode::trim},
    {Mode::fold, blanktidy::FinalNewline::exact, blanktidy::LineEnds::lf},
    {Mode::trim, blanktidy::FinalNewline::add, blanktidy::LineEnds::crlf},
};

testing_support::Tidied tidy(std::string_view text, Language language, const Variant& v,
                             std::size_t piece, Lexing lexing) {
  blanktidy::Rules rules{v.mode, {}, false, language};
  rules.final_newline = v.final_newline;
  rules.line_ends = v.line_ends;
  blanktidy::Tidier t(rules, lexing);
  testing_support::StringSink out;
  if (piece == 0) piece = std::max<std::size_t>(text.size(), 1);
  for (std::size_t pos = 0; pos < text.size(); pos += piece) t.feed(text.substr(pos, piece), out);
  t.finish(out);
  return {std::move(out.text), t.literal_fault() != nullptr};
}

// Both ways, every language, every piece size, every mode.
void expect_same(std::string_view text, const std::string& what) {
  for (auto [language, dialect] : kLanguages) {
    const std::string where = what + ", language " + std::to_string(static_cast<int>(language));
    const std::vector<Fields> want = literals(text, dialect, 0, false);
    for (std::size_t piece : kPieces) {
      ASSERT_EQ(literals(text, dialect, piece, true), want) << where << ", pieces of " << piece;
    }
    for (std::size_t v = 0; v != std::size(kVariants); ++v) {
      testing_support::Tidied plain = tidy(text, language, kVariants[v], 0, Lexing::bytes);
      for (std::size_t piece : kPieces) {
        testing_support::Tidied fast =
            tidy(text, language, kVariants[v], piece, Lexing::skip_ahead);
        ASSERT_EQ(fast.text, plain.text) << where << ", variant " << v << ", pieces of " << piece;
        ASSERT_EQ(fast.literal_fault, plain.literal_fault) << where;
      }
    }
  }
}

TEST(SkipAhead, HardCases) {
  for (const testing_support::LexCase& c : testing_support::lex_cases()) {
    expect_same(c.text, c.name);
    // Each also after text that leaves the lexer between tokens, in a
    // comment and at a line's start, and long enough for the block scan.
    std::string pad(70, 'x');
    expect_same(pad + " " + c.text, c.name + std::string(" after code"));
    expect_same("/* " + pad + " */" + c.text, c.name + std::string(" after a comment"));
    expect_same(pad + ";\n  " + c.text + "\n" + pad, c.name + std::string(" on a line"));
  }
}

// Where the skip stops and steps back to the token before: what decides
// that token's state lies before the stop.
TEST(SkipAhead, TokensBeforeAStop) {
  static constexpr std::string_view kCases[] = {
      "1.u8\"x y\"", "0x1.p+L'a'", "1e+R\"(x  y)\"", "1e-u'a'", "a.b\"x  y\"", "1'000'000 'a'",
      "x1'a  b'", "__has_include (<a  b>)", "__has_include /**/ (<a  b>)",
      "__has_include_next(\t<a  b>)", "__has_include\n(<a  b>)", "a/**/u8\"x  y\"",
      "#  /**/ include <a  b>", "x # include <a  b>", "  export  import <a  b>;",
      "\n  import <a  b>;", "f(a)<b  c>", "a/b<c  d>", "a//b\n#include <x  y>",
      "/* a */# include <a  b>", "/* a\n*/# include <a  b>", "/**/ /***/ /* ** */ \"a  b\"",
      "#define X(a) #a \"a  b\"", "1'2' \"a  b\"", "R\"x(a  \"  b)x\"", "import <a  b>;",
      "#0.u\"x  y\"", "# 1.e+u8\"a  b\"",
      // An import that parts C from C++, where
      // more readings part after it.
      "import\x13\\\n\r?\?> ", "export x; \\\n\r?\?> ", "?\?=include <a  b>",
      "/?\?/\n* a  b */ \"c  d\"", "a\\\f\n\"b  c\"", "//a\\\n\r\"b  c\"", "# define X  <a  b>",
      "a/\\\n*  x  */ \"a  b\"", "__has_include(/**/<a  b>)", "__has_include_next //\n(<a  b>)",
      "#define S(x) x#x \"a  b\"", "a<b \"c  d\"", "f(x) /* a */ u8\"b  c\"",
      "''a/\\u8R\"(x  y)\"  \n"};
  std::string pad(70, 'y');
  for (std::string_view c : kCases) {
    expect_same(c, std::string(c));
    expect_same(pad + " " + std::string(c), std::string(c) + " after code");
    expect_same(pad + "\n" + std::string(c), std::string(c) + " on a line");
  }
}

// A run of blanks that goes on to the end of the file, begun where the
// skip-ahead path takes the bytes: in code, in a comment that stays open
// (the end is then left alone), in one closed before it.
TEST(SkipAhead, RunAtTheEnd) {
  static constexpr std::string_view kCases[] = {"x;  \t ",   "/* a  \t",   "/* a  \r\n  \r",
                                                "/* a */  ", "// a  \r  ", "x; /* a\n  b  "};
  std::string pad(70, 'z');
  for (std::string_view c : kCases) {
    expect_same(c, std::string(c));
    expect_same(pad + "\n" + std::string(c), std::string(c) + " on a line");
  }
}

// Random texts over the bytes that matter to either path, with letters and
// digits for names, prefixes and pp-numbers, and blanks for the Tidier.
TEST(SkipAhead, RandomTexts) {
  static constexpr std::string_view kWords[] = {
      "\"",     "'",    "/",       "*",        "\\",     "<",
      ">",      "#",    "%",       ":",        "?",      "(",
      ")",      "\r",   "\n",      "\f",       "\v",     " ",
      "  ",     "\t",   ".",       "+",        "-",      "e",
      "R",      "u8",   "L",       "x",        "1",      "0x1'F",
      "_",      ";",    "include", "import",   "export", "__has_include",
      "define", "/*",   "*/",      "//",       "R\"(",   ")\"",
      "?\?/",   "%:",   "<:",      "\xC3\xA9", "\\\n",   "\\ \f\n",
      "\\\n\r", "\r\n", "\\u00e9", "1'2'",     "?\?="};
  std::mt19937 random(12345);
  for (int i = 0; i != 3000; ++i) {
    std::string text;
    std::size_t words = random() % 200;
    for (std::size_t w = 0; w != words; ++w) {
      text += kWords[random() % std::size(kWords)];
      if (random() % 8 == 0) text += std::string(random() % 80, 'a');
    }
    expect_same(text, "random text " + std::to_string(i));
    if (HasFatalFailure()) return;
  }
}

// Headers as they are: a sample of the system's, whole and in pieces.
TEST(SkipAhead, SystemHeaders) {
  std::FILE* list = popen(
      "find /usr/include -name '*.h' -type f 2>/dev/null | sort | awk 'NR % 23 == 0' | head -n 150",
      "r");
  ASSERT_NE(list, nullptr);
  char name[4096];
  int files = 0;
  while (std::fgets(name, sizeof name, list) != nullptr) {
    std::string path(name, std::strlen(name) - 1);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) continue;
    std::string text;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) != 0;) text.append(buf, n);
    std::fclose(f);
    expect_same(text, path);
    ++files;
    if (HasFatalFailure()) break;
  }
  pclose(list);
  if (files == 0) GTEST_SKIP() << "no headers";
}

}  // namespace
