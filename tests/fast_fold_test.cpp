// The block-wise filters against the plain loops: same bytes, same end, same
// output before a refused TAB, whatever the blocks and the sink's buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "blankfold/fold.h"
#include "edgetrim/trim.h"
#include "memory_stream.h"

namespace {

using blankfold::FoldEnd;
using testing_support::MemorySink;
using testing_support::MemorySource;

// How the input is handed out and how large the output buffer is.
struct Chunking {
  std::vector<std::size_t> cuts;
  std::size_t sink_size;
};

std::vector<Chunking> chunkings(std::size_t size, std::mt19937_64& rng) {
  std::vector<Chunking> all;
  all.push_back({{}, 1 << 16});  // one block
  all.push_back({{}, 1});
  // Room for some runs to go straight into the buffer and not for others.
  all.push_back({{}, 150});
  std::vector<std::size_t> bytes;  // one-byte pieces
  for (std::size_t i = 1; i < size; ++i) bytes.push_back(i);
  all.push_back({bytes, 3});
  for (std::size_t max_piece : {2, 17, 40, 300, 5000}) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < size;) {
      at += 1 + rng() % max_piece;
      cuts.push_back(at);
    }
    all.push_back({cuts, 1 + rng() % 64});
  }
  return all;
}

const std::vector<std::vector<const char*>> kStopSets = {
    {},
    {"1"},
    {"2"},
    {"3"},
    {"4"},
    {"40"},
    {"65"},
    {"255"},
    {"254"},
    {"4", "5"},
    {"200", "10", "3", "250", "11"},
};

void expect_same_fold(const std::string& in, std::mt19937_64& rng, const std::string& what) {
  for (const auto& words : kStopSets) {
    blankfold::TabStops stops;
    ASSERT_TRUE(blankfold::setup_tab_stops(words, stops));
    MemorySource plain_in(in);
    MemorySink plain_out(1 << 16);
    FoldEnd plain_end = blankfold::fold_blanks(stops, plain_in, plain_out);
    std::string stop_name = words.empty() ? "default" : words[0];
    for (const Chunking& c : chunkings(in.size(), rng)) {
      MemorySource fast_in(in, c.cuts);
      MemorySink fast_out(c.sink_size);
      FoldEnd fast_end = blankfold::fold_blanks_fast(stops, fast_in, fast_out);
      ASSERT_EQ(fast_end, plain_end) << what << ", stops " << stop_name;
      ASSERT_EQ(fast_out.str(), plain_out.str()) << what << ", stops " << stop_name << ", "
                                                 << c.cuts.size() << " cuts, sink " << c.sink_size;
    }
  }
}

void expect_same_trim(const std::string& in, std::mt19937_64& rng, const std::string& what) {
  for (bool strip : {false, true}) {
    MemorySource plain_in(in);
    MemorySink plain_out(1 << 16);
    edgetrim::trim_blanks(strip, plain_in, plain_out);
    for (const Chunking& c : chunkings(in.size(), rng)) {
      MemorySource fast_in(in, c.cuts);
      MemorySink fast_out(c.sink_size);
      edgetrim::trim_blanks_fast(strip, fast_in, fast_out);
      ASSERT_EQ(fast_out.str(), plain_out.str()) << what << (strip ? ", option s, " : ", ")
                                                 << c.cuts.size() << " cuts, sink " << c.sink_size;
    }
  }
}

// Text made of the bytes the filters care about, blanks above all, with long
// runs and lines that go past column 255.
std::string random_text(std::mt19937_64& rng, std::size_t size, bool with_tabs) {
  static const std::string kPieces[] = {
      " ",  " ", " ", "  ", "   ",  "        ", "\"",   "\\",   "\\\\", "/",    "*", "/*",   "*/",
      "\n", "a", "x", "\r", "\x1a", "\x01",     "\xff", "\xa0", "\x8a", "\x80", "'", "\n  ", " \n",
  };
  std::string s;
  while (s.size() < size) {
    unsigned pick = rng() % 1000;
    if (pick < 3) {
      s.append(1 + rng() % 400, ' ');
    } else if (pick < 6) {
      s.append(1 + rng() % 300, 'a');
    } else if (with_tabs && pick < 8) {
      s += '\t';
    } else {
      s += kPieces[rng() % std::size(kPieces)];
    }
  }
  return s;
}

TEST(FastPath, RandomText) {
  std::mt19937_64 rng(20261222);
  for (int round = 0; round < 300; ++round) {
    std::size_t size = round < 100 ? 1 + rng() % 40 : 1 + rng() % 3000;
    std::string in = random_text(rng, size, round % 5 == 0);
    std::string what = "round " + std::to_string(round);
    expect_same_fold(in, rng, what);
    expect_same_trim(in, rng, what);
  }
}

// Every short string over the alphabet that matters.
TEST(FastPath, AllShortStrings) {
  const std::string alphabet = " \"\\/*\nx\t";
  std::mt19937_64 rng(7);
  for (std::size_t len = 1; len <= 5; ++len) {
    std::size_t count = 1;
    for (std::size_t i = 0; i < len; ++i) count *= alphabet.size();
    for (std::size_t n = 0; n < count; ++n) {
      std::string in;
      for (std::size_t k = n, i = 0; i < len; ++i, k /= alphabet.size()) {
        in += alphabet[k % alphabet.size()];
      }
      expect_same_fold(in, rng, "\"" + in + "\"");
      expect_same_trim(in, rng, "\"" + in + "\"");
    }
  }
}

// The fast paths scan 16, 32 or 64 bytes at a time from the start of each
// block: every byte that changes the state, and every pair of them, at each
// offset across the first chunk edges, after plain text, blanks, an open
// string and an open comment.
TEST(FastPath, AcrossChunkEdges) {
  const std::string patterns[] = {"\"", "\\\"", "\\\\\"", "/*", "*/", "/*/", "\\/*", "\\ \"", "  ",
                                  "\"  \"", "\\\\", "\t", " \n ", "*//*",
                                  // indentation just short of the first stop, and reaching it
                                  "\n      x", "\n       x", "\n\n        \"  \""};
  // What comes before the pattern: how it starts, then filler.
  const std::pair<std::string, char> lead_ins[] = {{"", 'x'}, {"", ' '}, {"\"", 'y'}, {"/*", ' '}};
  const std::string tail = std::string(20, ' ') + "z \"q\"" + std::string(70, ' ') + "e";
  std::mt19937_64 rng(64);
  for (const std::string& pattern : patterns) {
    for (const auto& [start, filler] : lead_ins) {
      for (std::size_t at = 0; at <= 140; ++at) {
        std::string in = (start + std::string(at, filler)).substr(0, at) + pattern + tail;
        expect_same_fold(
            in, rng,
            "\"" + pattern + "\" at " + std::to_string(at) + " after \"" + start + filler + "\"");
      }
    }
  }
}

TEST(FastPath, LongRunsAndLines) {
  std::mt19937_64 rng(3);
  for (std::string in :
       {std::string(70000, ' ') + "x", "x" + std::string(70000, ' ') + "\n",
        std::string(1000, 'a') + std::string(600, ' ') + "\"  \"" + std::string(20, ' ')}) {
    expect_same_fold(in, rng, "long input of " + std::to_string(in.size()) + " bytes");
    expect_same_trim(in, rng, "long input of " + std::to_string(in.size()) + " bytes");
  }
}

// The system's headers, TABs expanded, as real source text.
TEST(FastPath, RealText) {
  FILE* f = popen(
      "find /usr/include -name '*.h' -type f 2>/dev/null | sort | head -n 150 | xargs cat "
      "2>/dev/null | expand",
      "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) != 0;) text.append(buf, n);
  pclose(f);
  if (text.empty()) GTEST_SKIP() << "no headers found";
  std::mt19937_64 rng(11);
  for (std::size_t at = 0; at < text.size(); at += 200000) {
    std::string part = text.substr(at, 200000);
    expect_same_fold(part, rng, "headers at " + std::to_string(at));
    expect_same_trim(part, rng, "headers at " + std::to_string(at));
  }
}

}  // namespace
