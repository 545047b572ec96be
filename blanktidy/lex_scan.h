// The block scan of the lexer's skip-ahead path. Between tokens in code the
// only bytes that can start anything the lexer follows are few (a quote, an
// apostrophe, a slash, '<', '#', '%', '?', a backslash, CR, form feed and
// vertical tab); in a block comment, "*/", a backslash, '?' and CR; in a
// line comment, a line feed, a backslash, '?' and CR. Elsewhere line feeds
// only count lines. The scan finds the first such byte, 64 bytes at a time
// (SSE2, or AVX2 where the machine has it; a byte loop with
// BLANKTOOLS_NO_SIMD).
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

Stop next_stop(const unsigned char* p, const unsigned char* end, Within within);

}  // namespace blanktidy::scan
