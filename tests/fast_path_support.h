// What the fast paths are checked against their plain loops with: ways to cut
// the input into blocks and size the output buffer, and random text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// How the input is handed out and how large the output buffer is.
struct Chunking {
  std::vector<std::size_t> cuts;
  std::size_t sink_size;
};

inline std::vector<Chunking> chunkings(std::size_t size, std::mt19937_64& rng) {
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

// Text made of the bytes the filters care about, blanks above all, with long
// runs and lines that go past column 255.
inline std::string random_text(std::mt19937_64& rng, std::size_t size, bool with_tabs) {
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

// Calls check(text, what) for 300 random texts, the first 100 short, every
// fifth with TABs; what names the text.
template <class Check>
void for_each_random_text(std::mt19937_64& rng, Check check) {
  for (int round = 0; round < 300; ++round) {
    std::size_t size = round < 100 ? 1 + rng() % 40 : 1 + rng() % 3000;
    std::string in = random_text(rng, size, round % 5 == 0);
    check(in, "round " + std::to_string(round));
  }
}

// Runs longer than a 16-bit count, and a line far past column 255.
inline std::vector<std::string> long_texts() {
  return {std::string(70000, ' ') + "x", "x" + std::string(70000, ' ') + "\n",
          std::string(1000, 'a') + std::string(600, ' ') + "\"  \"" + std::string(20, ' ')};
}

// The system's headers, TABs expanded, as real source text in pieces of
// 200,000 bytes; none when there are no headers.
inline std::vector<std::string> header_pieces() {
  std::string text;
  FILE* f = popen(
      "find /usr/include -name '*.h' -type f 2>/dev/null | sort | head -n 150 | xargs cat "
      "2>/dev/null | expand",
      "r");
  if (f == nullptr) return {};
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) != 0;) text.append(buf, n);
  pclose(f);
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size(); at += 200000)
    pieces.push_back(text.substr(at, 200000));
  return pieces;
}

}  // namespace testing_support
