// The fast path of trimming against its oracle, the Tidier: every short text
// of blanks, TABs, CRs, LFs and letters (and for C and C++ the bytes that
// lexing turns on), in pieces of every small size, and longer texts, come out
// of both the same, with every combination of the rules for line ends.
#include "blanktidy/fast_trim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>

#include "all_strings.h"
#include "blanktidy/content.h"
#include "blanktidy/rules.h"
#include "tidy_support.h"

namespace {

using blanktidy::FinalNewline;
using blanktidy::Language;
using blanktidy::LineEnds;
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
  // Read again in blocks of 3, as a file is in blocks.
  blanktidy::FastTrim fast(rules, [&](std::uint64_t at, std::uint64_t n, blanktidy::Sink& sink) {
    for (std::uint64_t k; n != 0; at += k, n -= k) {
      k = std::min<std::uint64_t>(n, 3);
      sink.write(text.data() + at, k);
    }
  });
  for (std::size_t pos = 0; pos < text.size(); pos += piece) {
    fast.feed(std::string_view(text).substr(pos, piece), out);
  }
  fast.finish(out);
  return out.text;
}

// Every text of up to length bytes over the alphabet, in pieces of 1, 2, 3
// and 64 bytes.
void expect_agreement(const Rules& rules, std::string_view alphabet, std::size_t length) {
  ASSERT_TRUE(blanktidy::plain_trim(rules));
  testing_support::for_each_string(alphabet, length, [&](const std::string& text) {
    std::string want = by_tidier(rules, text);
    for (std::size_t piece : {1, 2, 3, 64}) {
      ASSERT_EQ(by_fast_trim(rules, text, piece), want)
          << testing::PrintToString(text) << piece << " trim " << rules.trim << " final "
          << int(rules.final_newline) << " ends " << int(rules.line_ends);
    }
  });
}

Rules rules_for(Language language, FinalNewline final_newline = FinalNewline::keep,
                LineEnds line_ends = LineEnds::keep, bool trim = true) {
  Rules rules;
  rules.language = language;
  rules.final_newline = final_newline;
  rules.line_ends = line_ends;
  rules.trim = trim;
  return rules;
}

TEST(FastTrim, AgreesWithTheTidier) {
  expect_agreement(rules_for(Language::other), " \t\r\na", 8);
  // C and C++ with what the lexer sees: raw strings, splices, literals, comments.
  expect_agreement(rules_for(Language::c_or_cpp), " \t\r\na\\\"R'/*", 5);
  expect_agreement(rules_for(Language::c_or_cpp), " \t\r\n\\\"R(", 6);
  // Form feeds and vertical tabs in a splice, trigraphs.
  expect_agreement(rules_for(Language::c_or_cpp), " \r\n\\\f\v", 6);
  expect_agreement(rules_for(Language::c_or_cpp), " \r\n?/\\R\"(", 5);
}

// The rules for line ends and the final line end, and trim off, every way
// they combine.
TEST(FastTrim, AgreesWithTheTidierOnLineEnds) {
  for (bool trim : {true, false}) {
    for (auto f : {FinalNewline::keep, FinalNewline::add, FinalNewline::exact}) {
      for (auto l : {LineEnds::keep, LineEnds::lf, LineEnds::crlf}) {
        expect_agreement(rules_for(Language::other, f, l, trim), " \t\r\na", 6);
        if (f == FinalNewline::keep) {
          expect_agreement(rules_for(Language::c_or_cpp, f, l, trim), " \t\r\na\\\"R", 5);
        }
      }
    }
  }
}

// Longer texts, in pieces of many lines and blank runs across them: lines
// of words with blanks, TABs and CRs at their ends, LF, CR LF and lone CRs,
// runs of blank lines (some of them longer than a piece), and each of the
// ways a text may end.
TEST(FastTrim, AgreesWithTheTidierOnLongTexts) {
  std::mt19937 rng(3);
  auto pick = [&](std::initializer_list<const char*> from) {
    return std::string(from.begin()[rng() % from.size()]);
  };
  for (const char* ending : {"", "x", "x  \r", "\n\n  \t\n", "\r\n\r\n", "\r"}) {
    std::string text;
    for (int line = 0; line < 400; ++line) {
      if (rng() % 10 == 0) {
        text += rng() % 2 ? std::string(5000, '\n') : std::string(3000, ' ') + "\r\n\r\n";
        continue;
      }
      if (rng() % 4 == 0) text += pick({"", " ", "\t", "  \r "});
      text += pick({"int", "a b", "x\ry", "q"});
      text += pick({"", "", " ", "\t ", "\r", " \r \r"});
      text += pick({"\n", "\n", "\r\n"});
    }
    text += ending;
    for (bool trim : {true, false}) {
      for (auto f : {FinalNewline::keep, FinalNewline::add, FinalNewline::exact}) {
        for (auto l : {LineEnds::keep, LineEnds::lf, LineEnds::crlf}) {
          for (Language language : {Language::other, Language::c_or_cpp}) {
            Rules rules = rules_for(language, f, l, trim);
            if (!blanktidy::plain_trim(rules)) continue;
            std::string want = by_tidier(rules, text);
            for (std::size_t piece : {4096, 1000}) {
              ASSERT_EQ(by_fast_trim(rules, text, piece), want)
                  << "ending " << testing::PrintToString(ending) << " trim " << trim << " final "
                  << int(f) << " ends " << int(l) << " piece " << piece;
            }
          }
        }
      }
    }
  }
}

// A fold or expand of the indentation alone, of a text known whole, is
// its trim where it changes no line's indentation: then the engine is a
// FastTrim (as the trim would be), and what it makes is what the Tidier
// makes by the rules asked for. Every short text, and a few that must take
// the cheap path.
TEST(FastTrim, TakesSettledIndentation) {
  auto indentation = [](blanktidy::Mode mode, std::uint64_t width) {
    Rules rules = rules_for(Language::c);
    rules.mode = mode;
    rules.stops.interval = width;
    rules.indent_only = true;
    return rules;
  };
  auto engine = [](const Rules& rules, const std::string& text) {
    return blanktidy::choose_engine(rules, text, true, true, [&](Language language) {
      blanktidy::LexerNeeded scan(language);
      return scan.feed(text) || scan.finish();
    });
  };
  for (const Rules& rules :
       {indentation(blanktidy::Mode::fold, 2), indentation(blanktidy::Mode::fold, 3),
        indentation(blanktidy::Mode::expand, 2)}) {
    std::size_t fast = 0;
    testing_support::for_each_string(" \t\r\na\"", 6, [&](const std::string& text) {
      blanktidy::Engine e = engine(rules, text);
      if (e.kind != blanktidy::Engine::Kind::fast_trim) return;
      ++fast;
      ASSERT_EQ(by_fast_trim(e.rules, text, 64), by_tidier(rules, text))
          << testing::PrintToString(text) << " mode " << int(rules.mode) << " width "
          << rules.stops.interval;
    });
    EXPECT_GT(fast, 1000u);
  }
  const Rules fold = indentation(blanktidy::Mode::fold, 8);
  const Rules expand = indentation(blanktidy::Mode::expand, 8);
  EXPECT_EQ(engine(fold, "\t\tx  \ty\n\t       z\r\n  \r\t\n").kind,
            blanktidy::Engine::Kind::fast_trim);
  EXPECT_EQ(engine(expand, "  x\ty\n    z\r\t\n").kind, blanktidy::Engine::Kind::fast_trim);
  for (const char* text : {"x\n        y\n", "x\n\t \tx\n", "x\n \ty\n"}) {
    EXPECT_EQ(engine(fold, text).kind, blanktidy::Engine::Kind::tidier) << text;
  }
  EXPECT_EQ(engine(expand, "x\n  \ty\n").kind, blanktidy::Engine::Kind::tidier);
  // A TAB of one column folds to a blank: a stop every column, or listed.
  EXPECT_EQ(engine(indentation(blanktidy::Mode::fold, 1), "\tx\n").kind,
            blanktidy::Engine::Kind::tidier);
  Rules list = fold;
  list.stops.columns = {2, 9};
  EXPECT_EQ(engine(list, "\t\tx\n").kind, blanktidy::Engine::Kind::tidier);
}

// A language with a LineReader goes to the Tidier only where a blank or TAB
// ends a line or the file, in whatever pieces the scan is fed; a name that
// tells no language takes that of the #! line.
TEST(FastTrim, ReaderLanguagesWhereBlanksEndALine) {
  const std::pair<std::string, bool> texts[] = {
      {"a\nb\r\n\r\n", false}, {"a b\n\tc\r\r\n", false}, {"a \nb", true},  {"a\t\r\n", true},
      {"a \r\r\nb", true},     {"a\n  ", true},           {"a\n \r", true}, {"a \rb\n", false},
  };
  for (const auto& [text, needed] : texts) {
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      blanktidy::LexerNeeded scan(Language::markdown);
      bool found = scan.feed(std::string_view(text).substr(0, cut)) ||
                   scan.feed(std::string_view(text).substr(cut)) || scan.finish();
      EXPECT_EQ(found, needed) << text << " cut at " << cut;
    }
  }
  auto engine = [](Language language, const std::string& text) {
    Rules rules = rules_for(language);
    return blanktidy::choose_engine(rules, text, true, true, [&](Language l) {
      blanktidy::LexerNeeded scan(l);
      return scan.feed(text) || scan.finish();
    });
  };
  EXPECT_EQ(engine(Language::markdown, "a  \nb\n").kind, blanktidy::Engine::Kind::tidier);
  EXPECT_EQ(engine(Language::markdown, "a\nb\n").kind, blanktidy::Engine::Kind::fast_trim);
  EXPECT_EQ(engine(Language::other, "#!/bin/sh\n").rules.language, Language::shell);
  EXPECT_EQ(engine(Language::c, "#!/bin/sh\n").rules.language, Language::c);
}

TEST(FastTrim, OnlyForPlainTrimming) {
  Rules rules;
  rules.strip_bit7 = true;
  EXPECT_FALSE(blanktidy::plain_trim(rules));
  for (blanktidy::Mode mode : {blanktidy::Mode::fold, blanktidy::Mode::expand}) {
    rules = Rules();
    rules.mode = mode;
    EXPECT_FALSE(blanktidy::plain_trim(rules));
  }
  // In C and C++ the final line end depends on where the lexer stands.
  for (auto f : {FinalNewline::add, FinalNewline::exact}) {
    EXPECT_FALSE(blanktidy::plain_trim(rules_for(Language::c_or_cpp, f)));
    EXPECT_TRUE(blanktidy::plain_trim(rules_for(Language::other, f)));
  }
}

}  // namespace
