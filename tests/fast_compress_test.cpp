// blankfold's block-wise filter against its plain loop: same bytes, same end,
// same output before a refused TAB, whatever the blocks and the sink's buffer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "all_strings.h"
#include "blankfold/compress.h"
#include "fast_path_support.h"
#include "memory_stream.h"

namespace {

using blankfold::CompressEnd;
using testing_support::Chunking;
using testing_support::MemorySink;
using testing_support::MemorySource;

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

void expect_same_compress(const std::string& in, std::mt19937_64& rng, const std::string& what) {
  for (const auto& words : kStopSets) {
    blankfold::TabStops stops;
    ASSERT_TRUE(blankfold::setup_tab_stops(words, stops));
    MemorySource plain_in(in);
    MemorySink plain_out(1 << 16);
    CompressEnd plain_end = blankfold::compress_blanks(stops, plain_in, plain_out);
    std::string stop_name = words.empty() ? "default" : words[0];
    for (const Chunking& c : testing_support::chunkings(in.size(), rng)) {
      MemorySource fast_in(in, c.cuts);
      MemorySink fast_out(c.sink_size);
      CompressEnd fast_end = blankfold::compress_blanks_fast(stops, fast_in, fast_out);
      ASSERT_EQ(fast_end, plain_end) << what << ", stops " << stop_name;
      ASSERT_EQ(fast_out.str(), plain_out.str()) << what << ", stops " << stop_name << ", "
                                                 << c.cuts.size() << " cuts, sink " << c.sink_size;
    }
  }
}

TEST(FastCompress, RandomText) {
  std::mt19937_64 rng(20261222);
  testing_support::for_each_random_text(rng, [&](const std::string& in, const std::string& what) {
    expect_same_compress(in, rng, what);
  });
}

// Every short string over the alphabet that matters.
TEST(FastCompress, AllShortStrings) {
  std::mt19937_64 rng(7);
  testing_support::for_each_string(" \"\\/*\nx\t", 5, [&](const std::string& in) {
    expect_same_compress(in, rng, "\"" + in + "\"");
  });
}

// The fast path scans 16, 32 or 64 bytes at a time from the start of each
// block: every byte that changes the state, and every pair of them, at each
// offset across the first chunk edges, after plain text, blanks, an open
// string and an open comment.
TEST(FastCompress, AcrossChunkEdges) {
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
        expect_same_compress(
            in, rng,
            "\"" + pattern + "\" at " + std::to_string(at) + " after \"" + start + filler + "\"");
      }
    }
  }
}

TEST(FastCompress, LongRunsAndLines) {
  std::mt19937_64 rng(3);
  for (const std::string& in : testing_support::long_texts()) {
    expect_same_compress(in, rng, "long input of " + std::to_string(in.size()) + " bytes");
  }
}

TEST(FastCompress, RealText) {
  std::vector<std::string> pieces = testing_support::header_pieces();
  if (pieces.empty()) GTEST_SKIP() << "no headers found";
  std::mt19937_64 rng(11);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    expect_same_compress(pieces[i], rng, "headers at " + std::to_string(i * 200000));
  }
}

}  // namespace
