// edgetrim's block-wise filter against its plain loop: same bytes, with and
// without option s, whatever the blocks and the sink's buffer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "all_strings.h"
#include "edgetrim/trim.h"
#include "fast_path_support.h"
#include "memory_stream.h"

namespace {

using testing_support::Chunking;
using testing_support::MemorySink;
using testing_support::MemorySource;

// The plain loop runs once per setting of strip, and its output is the reference for each chunking
// of the same input. A failed ASSERT leaves only this function, so callers go on to their next
// text.
void expect_same_trim(const std::string& in, std::mt19937_64& rng, const std::string& what) {
  for (bool strip : {false, true}) {
    MemorySource plain_in(in);
    MemorySink plain_out(1 << 16);
    edgetrim::trim_blanks(strip, plain_in, plain_out);
    for (const Chunking& c : testing_support::chunkings(in.size(), rng)) {
      MemorySource fast_in(in, c.cuts);
      MemorySink fast_out(c.sink_size);
      edgetrim::trim_blanks_fast(strip, fast_in, fast_out);
      ASSERT_EQ(fast_out.str(), plain_out.str()) << what << (strip ? ", option s, " : ", ")
                                                 << c.cuts.size() << " cuts, sink " << c.sink_size;
    }
  }
}

TEST(EdgetrimFastTrim, RandomText) {
  // Texts and chunkings draw from this one generator, passed by reference. The fixed seed makes a
  // failure repeatable, but one more draw anywhere changes what follows it.
  std::mt19937_64 rng(20261222);
  testing_support::for_each_random_text(rng, [&](const std::string& in, const std::string& what) {
    expect_same_trim(in, rng, what);
  });
}

// Every short string over the alphabet that matters.
TEST(EdgetrimFastTrim, AllShortStrings) {
  std::mt19937_64 rng(7);
  testing_support::for_each_string(" \"\\/*\nx\t", 5, [&](const std::string& in) {
    expect_same_trim(in, rng, "\"" + in + "\"");
  });
}

TEST(EdgetrimFastTrim, LongRunsAndLines) {
  std::mt19937_64 rng(3);
  for (const std::string& in : testing_support::long_texts()) {
    expect_same_trim(in, rng, "long input of " + std::to_string(in.size()) + " bytes");
  }
}

TEST(EdgetrimFastTrim, RealText) {
  std::vector<std::string> pieces = testing_support::header_pieces();
  // The headers come from the machine the test runs on, so finding none is a skip and not a
  // failure.
  if (pieces.empty()) GTEST_SKIP() << "no headers found";
  std::mt19937_64 rng(11);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The label is the piece's index times 200000: a failure in piece 3 is reported at 600000.
    expect_same_trim(pieces[i], rng, "headers at " + std::to_string(i * 200000));
  }
}

}  // namespace
