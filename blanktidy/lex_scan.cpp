/*
 * Finds the first byte that matters in a range and counts the line feeds passed on the way. A byte
 * loop driven by a table of kinds does short ranges and tails; longer ranges go in 64-byte blocks,
 * where vector compares give one bit per byte for the stops and one for the line feeds, and settle
 * turns the two masks into a Stop. Which block scan runs is picked once from the build and the
 * processor, and each choice must give the result of the byte loop.
 */
#include "blanktidy/lex_scan.h"

#include <array>

#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(BLANKTOOLS_NO_SIMD) && \
    !defined(BLANKTOOLS_NO_AVX2)
#include <immintrin.h>
#define BLANKTIDY_AVX2 1
#endif

namespace blanktidy::scan {
namespace {

// Per byte: 1 stops in code, 2 in a block comment ('*' when '/' follows),
// 4 in a line comment, 8 a line feed.
constexpr std::array<std::uint8_t, 256> make_kinds() {
  std::array<std::uint8_t, 256> t{};
  // masks_sse2 and masks_avx2 spell these sets out again as compares, so a byte added here must be
  // added there too.
  for (unsigned char c : kCodeStops) t[c] |= 1;
  for (unsigned char c : std::string_view("*\\?\r")) t[c] |= 2;
  for (unsigned char c : std::string_view("\\?\r\n")) t[c] |= 4;
  // Or-ed in, since a line feed also stops in a line comment: its entry is 4 | 8 = 12, that of CR
  // 1 | 2 | 4 = 7.
  t['\n'] |= 8;
  return t;
}
constexpr std::array<std::uint8_t, 256> kKind = make_kinds();

// Byte by byte from p: the stop, or end.
Stop bytes(const unsigned char* p, const unsigned char* end, Within within, Stop s) {
  const std::uint8_t want = within == Within::code ? 1 : within == Within::block_comment ? 2 : 4;
  for (; p != end; ++p) {
    std::uint8_t k = kKind[*p];
    // A '*' that is the last byte of the range is passed over, as the byte after it may not be
    // read. Breaking before the count below leaves a line feed that is itself the stop uncounted.
    if ((k & want) && (*p != '*' || (end - p >= 2 && p[1] == '/'))) break;
    if (k & 8) {
      s.last_lf = p;
      ++s.line_feeds;
    }
  }
  s.at = p;
  return s;
}

// The stops and line feeds of a 64-byte block: the first stop and the line
// feeds before it. True at a stop.
inline bool settle(const unsigned char* b, std::uint64_t stops, std::uint64_t lfs, Stop& s) {
  if (stops != 0) {
    unsigned i = static_cast<unsigned>(__builtin_ctzll(stops));
    // Keeps the line feeds below the stop: with i = 5 the mask is 0x1F, bytes 0 to 4; with i = 0
    // it is empty.
    lfs &= (std::uint64_t{1} << i) - 1;
    s.at = b + i;
  }
  if (lfs != 0) {
    s.line_feeds += static_cast<std::uint64_t>(__builtin_popcountll(lfs));
    // The highest bit set is the last line feed: for bits 3 and 10, clz is 53 and 63 - 53 = 10.
    // clz is undefined for 0, hence the test above.
    s.last_lf = b + 63 - __builtin_clzll(lfs);
  }
  return stops != 0;
}

#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
inline __m128i eq(__m128i v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

// 16 bytes at b (b[16] readable): the stops and the line feeds.
inline unsigned masks_sse2(const unsigned char* b, Within within, unsigned& lfs) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  __m128i lf = eq(v, '\n');
  lfs = static_cast<unsigned>(_mm_movemask_epi8(lf));
  __m128i m = _mm_or_si128(_mm_or_si128(eq(v, '\\'), eq(v, '?')), eq(v, '\r'));
  if (within == Within::code) {
    // Form feed and vertical tab: 0x0B and 0x0C (CR, 0x0D, is in m).
    __m128i low = _mm_sub_epi8(v, _mm_set1_epi8(0x0B));
    // An unsigned "low <= 1", which SSE2 has no compare for. Smaller bytes wrap round and fail:
    // 0x0A becomes 0xFF.
    m = _mm_or_si128(m, _mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8(1)), low));
    m = _mm_or_si128(m, _mm_or_si128(eq(v, '"'), eq(v, '\'')));
    m = _mm_or_si128(m, _mm_or_si128(eq(v, '/'), eq(v, '<')));
    m = _mm_or_si128(m, _mm_or_si128(eq(v, '#'), eq(v, '%')));
  } else if (within == Within::block_comment) {
    // The same bytes shifted by one, so that each '*' lines up with its successor, even across two
    // vectors or blocks.
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 1));
    m = _mm_or_si128(m, _mm_and_si128(eq(v, '*'), eq(w, '/')));
  } else {
    m = _mm_or_si128(m, lf);
  }
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}

Stop scan_sse2(const unsigned char* p, const unsigned char* end, Within within) {
  Stop s{end, nullptr, 0};
  // More than 64, not 64: the load at b + 1 of the last vector reads p[64]. The tail left for
  // bytes() is thus 1 to 64 bytes long.
  for (; end - p > 64; p += 64) {
    unsigned l0, l1, l2, l3;
    std::uint64_t stops = masks_sse2(p, within, l0) |
                          std::uint64_t{masks_sse2(p + 16, within, l1)} << 16 |
                          std::uint64_t{masks_sse2(p + 32, within, l2)} << 32 |
                          std::uint64_t{masks_sse2(p + 48, within, l3)} << 48;
    std::uint64_t lfs =
        l0 | std::uint64_t{l1} << 16 | std::uint64_t{l2} << 32 | std::uint64_t{l3} << 48;
    if (settle(p, stops, lfs, s)) return s;
  }
  // Passes s on, so that the tail adds to the line feeds already counted.
  return bytes(p, end, within, s);
}
#endif

#if defined(BLANKTIDY_AVX2)
[[gnu::target("avx2")]] inline __m256i eq_avx2(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

// 32 bytes at b (b[32] readable): the stops and the line feeds.
[[gnu::target("avx2")]] inline std::uint64_t masks_avx2(const unsigned char* b, Within within,
                                                        std::uint64_t& lfs) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  __m256i lf = eq_avx2(v, '\n');
  // The cast to unsigned keeps a set bit 31 from being sign-extended into the upper half of the
  // 64-bit mask.
  lfs = static_cast<unsigned>(_mm256_movemask_epi8(lf));
  __m256i m = _mm256_or_si256(_mm256_or_si256(eq_avx2(v, '\\'), eq_avx2(v, '?')), eq_avx2(v, '\r'));
  if (within == Within::code) {
    __m256i low = _mm256_sub_epi8(v, _mm256_set1_epi8(0x0B));
    m = _mm256_or_si256(m, _mm256_cmpeq_epi8(_mm256_min_epu8(low, _mm256_set1_epi8(1)), low));
    m = _mm256_or_si256(m, _mm256_or_si256(eq_avx2(v, '"'), eq_avx2(v, '\'')));
    m = _mm256_or_si256(m, _mm256_or_si256(eq_avx2(v, '/'), eq_avx2(v, '<')));
    m = _mm256_or_si256(m, _mm256_or_si256(eq_avx2(v, '#'), eq_avx2(v, '%')));
  } else if (within == Within::block_comment) {
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 1));
    m = _mm256_or_si256(m, _mm256_and_si256(eq_avx2(v, '*'), eq_avx2(w, '/')));
  } else {
    m = _mm256_or_si256(m, lf);
  }
  return static_cast<unsigned>(_mm256_movemask_epi8(m));
}

// The attribute allows AVX2 instructions here whatever the build's flags, so this may be called
// only once pick() has found the processor able.
[[gnu::target("avx2")]] Stop scan_avx2(const unsigned char* p, const unsigned char* end,
                                       Within within) {
  Stop s{end, nullptr, 0};
  for (; end - p > 64; p += 64) {
    std::uint64_t l0, l1;
    std::uint64_t stops = masks_avx2(p, within, l0) | masks_avx2(p + 32, within, l1) << 32;
    if (settle(p, stops, l0 | l1 << 32, s)) return s;
  }
  return bytes(p, end, within, s);
}
#endif

using Scan = Stop (*)(const unsigned char* p, const unsigned char* end, Within within);
Scan pick() {
#if defined(BLANKTIDY_AVX2)
  if (__builtin_cpu_supports("avx2")) return scan_avx2;
#endif
#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
  return scan_sse2;
#else
  return [](const unsigned char* p, const unsigned char* end, Within within) {
    return bytes(p, end, within, Stop{end, nullptr, 0});
  };
#endif
}
// Set during static initialization, which must have run before next_stop gets more than 64 bytes.
const Scan kScan = pick();

}  // namespace

Stop next_stop(const unsigned char* p, const unsigned char* end, Within within) {
  // Short stretches go byte by byte.
  if (end - p <= 64) return bytes(p, end, within, Stop{end, nullptr, 0});
  return kScan(p, end, within);
}

}  // namespace blanktidy::scan
