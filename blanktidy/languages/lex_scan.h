// The block scan of the lexer's skip-ahead path. Between tokens in code the
// only bytes that can start anything the lexer follows are few (a quote, an
// apostrophe, a slash, '<', '#', '%', '?', a backslash, CR, form feed and
// vertical tab); in a block comment, "*/", a backslash, '?' and CR; in a
// line comment, a line feed, a backslash, '?' and CR. Elsewhere line feeds
// only count lines. The scan classifies 64 bytes at a time into bit masks
// (SSE2, or AVX2 where the machine has it; a byte loop with
// BLANKTOOLS_NO_SIMD) and keeps them while the stops it asks for are in the
// same block.
#pragma once

#include <cstdint>
#include <string_view>

namespace blanktidy::scan {

// The bytes the scan stops at in code.
inline constexpr std::string_view kCodeStops = "\"'/<#%?\\\r\f\v";

enum class Within : std::uint8_t { code, block_comment, line_comment };

struct Stop {
  const unsigned char* at;       // the first byte that matters ('*' of "*/"), or end
  const unsigned char* last_lf;  // the last line feed before it, or null
  std::uint64_t line_feeds;      // line feeds before it
};

// Scans one stretch of bytes that do not change while it is in use.
class Scanner {
 public:
  explicit Scanner(const unsigned char* end) : end_(end) {}
  // The first stop from p on (p at or after the last stop asked for).
  Stop next(const unsigned char* p, Within within);

  // The masks of the bytes from base on: bit i for base[i].
  struct Block {
    std::uint64_t stops[3];  // by Within
    std::uint64_t line_feeds;
  };

 private:
  const unsigned char* const end_;
  const unsigned char* base_ = nullptr;  // of block_, or null
  const unsigned char* block_end_ = nullptr;
  Block block_{};
};

}  // namespace blanktidy::scan
