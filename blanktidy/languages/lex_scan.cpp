#include "blanktidy/languages/lex_scan.h"

#include <array>
#include <cstring>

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

#if !defined(__SSE2__) || defined(BLANKTOOLS_NO_SIMD)
// Per byte: 1 stops in code, 2 in a block comment ('*' when '/' follows),
// 4 in a line comment, 8 a line feed.
constexpr std::array<std::uint8_t, 256> make_kinds() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : kCodeStops) t[c] |= 1;
  for (unsigned char c : std::string_view("*\\?\r")) t[c] |= 2;
  for (unsigned char c : std::string_view("\\?\r\n")) t[c] |= 4;
  t['\n'] |= 8;
  return t;
}
constexpr std::array<std::uint8_t, 256> kKind = make_kinds();

// The masks of the 64 bytes at b, byte by byte (b[64] readable).
Scanner::Block bytes(const unsigned char* b) {
  Scanner::Block m{};
  for (unsigned i = 0; i != 64; ++i) {
    std::uint8_t k = kKind[b[i]];
    if (b[i] == '*' && b[i + 1] != '/') k &= ~2;
    for (int w = 0; w != 3; ++w) m.stops[w] |= std::uint64_t{(k >> w) & 1u} << i;
    m.line_feeds |= std::uint64_t{(k >> 3) & 1u} << i;
  }
  return m;
}
#endif

#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
inline __m128i eq(__m128i v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

// 16 bytes at b (b[16] readable) into bits `shift` on of the masks.
inline void masks_sse2(const unsigned char* b, unsigned shift, Scanner::Block& m) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 1));
  __m128i lf = eq(v, '\n');
  __m128i common = _mm_or_si128(_mm_or_si128(eq(v, '\\'), eq(v, '?')), eq(v, '\r'));
  // Form feed and vertical tab: 0x0B and 0x0C (CR, 0x0D, is in common).
  __m128i low = _mm_sub_epi8(v, _mm_set1_epi8(0x0B));
  __m128i code = _mm_or_si128(common, _mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8(1)), low));
  code = _mm_or_si128(code, _mm_or_si128(eq(v, '"'), eq(v, '\'')));
  code = _mm_or_si128(code, _mm_or_si128(eq(v, '/'), eq(v, '<')));
  code = _mm_or_si128(code, _mm_or_si128(eq(v, '#'), eq(v, '%')));
  __m128i block = _mm_or_si128(common, _mm_and_si128(eq(v, '*'), eq(w, '/')));
  auto bits = [shift](__m128i x) {
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(x))} << shift;
  };
  m.stops[0] |= bits(code);
  m.stops[1] |= bits(block);
  m.stops[2] |= bits(_mm_or_si128(common, lf));
  m.line_feeds |= bits(lf);
}

Scanner::Block block_sse2(const unsigned char* b) {
  Scanner::Block m{};
  for (unsigned i = 0; i != 64; i += 16) masks_sse2(b + i, i, m);
  return m;
}
#endif

#if defined(BLANKTIDY_AVX2)
[[gnu::target("avx2")]] inline __m256i eq_avx2(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

[[gnu::target("avx2")]] inline std::uint64_t bits_avx2(__m256i x, unsigned shift) {
  return std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(x))} << shift;
}

// The same with 32 bytes at b (b[32] readable), the stops in code found by
// their two nibbles: a bit for each group of stops that share a high
// nibble, and those that stop in comments too apart (bits 1, 2 and 5).
[[gnu::target("avx2")]] inline void masks_avx2(const unsigned char* b, unsigned shift,
                                               Scanner::Block& m) {
  // Bit 0: " # % ' /; 1: ?; 2: backslash; 3: VT FF; 4: <; 5: CR.
  const __m256i low_bits =
      _mm256_setr_epi8(0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 8, 4 | 8 | 16, 32, 0, 1 | 2, 0, 0, 1, 1, 0,
                       1, 0, 1, 0, 0, 0, 8, 4 | 8 | 16, 32, 0, 1 | 2);
  const __m256i high_bits =
      _mm256_setr_epi8(8 | 32, 0, 1, 2 | 16, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8 | 32, 0, 1,
                       2 | 16, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 1));
  __m256i kind = _mm256_and_si256(
      _mm256_shuffle_epi8(low_bits, _mm256_and_si256(v, nibble)),
      _mm256_shuffle_epi8(high_bits, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
  __m256i code = _mm256_cmpeq_epi8(_mm256_cmpeq_epi8(kind, zero), zero);
  __m256i common = _mm256_cmpeq_epi8(
      _mm256_cmpeq_epi8(_mm256_and_si256(kind, _mm256_set1_epi8(2 | 4 | 32)), zero), zero);
  __m256i lf = eq_avx2(v, '\n');
  __m256i block = _mm256_or_si256(common, _mm256_and_si256(eq_avx2(v, '*'), eq_avx2(w, '/')));
  m.stops[0] |= bits_avx2(code, shift);
  m.stops[1] |= bits_avx2(block, shift);
  m.stops[2] |= bits_avx2(_mm256_or_si256(common, lf), shift);
  m.line_feeds |= bits_avx2(lf, shift);
}

[[gnu::target("avx2")]] Scanner::Block block_avx2(const unsigned char* b) {
  Scanner::Block m{};
  masks_avx2(b, 0, m);
  masks_avx2(b + 32, 32, m);
  return m;
}
#endif

// The masks of the 64 bytes at b (b[64] readable).
using BlockMasks = Scanner::Block (*)(const unsigned char* b);
BlockMasks pick() {
#if defined(BLANKTIDY_AVX2)
  if (__builtin_cpu_supports("avx2")) return block_avx2;
#endif
#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
  return block_sse2;
#else
  return bytes;
#endif
}
const BlockMasks kBlockMasks = pick();

// Without the POPCNT instruction, which not every machine of the target has.
inline std::uint64_t ones(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (x * 0x0101010101010101u) >> 56;
}

}  // namespace

Stop Scanner::next(const unsigned char* p, Within within) {
  Stop s{end_, nullptr, 0};
  const auto w = static_cast<int>(within);
  while (p != end_) {
    if (base_ == nullptr || p >= block_end_ || p < base_) {
      base_ = p;
      if (end_ - p > 64) {
        block_ = kBlockMasks(p);
        block_end_ = p + 64;
      } else {
        // The last bytes, in a copy that NULs (which stop nothing) fill up.
        unsigned char last[65] = {};
        std::memcpy(last, p, static_cast<std::size_t>(end_ - p));
        block_ = kBlockMasks(last);
        std::uint64_t valid = ~std::uint64_t{0} >> (64 - (end_ - p));
        for (std::uint64_t& m : block_.stops) m &= valid;
        block_.line_feeds &= valid;
        block_end_ = end_;
      }
    }
    auto from = static_cast<unsigned>(p - base_);
    std::uint64_t above = ~std::uint64_t{0} << from;
    std::uint64_t stops = block_.stops[w] & above;
    std::uint64_t lfs = block_.line_feeds & above;
    if (stops != 0) {
      auto i = static_cast<unsigned>(__builtin_ctzll(stops));
      lfs &= (std::uint64_t{1} << i) - 1;
      s.at = base_ + i;
    }
    if (lfs != 0) {
      s.line_feeds += ones(lfs);
      s.last_lf = base_ + 63 - __builtin_clzll(lfs);
    }
    if (stops != 0) return s;
    p = block_end_;
  }
  return s;
}

}  // namespace blanktidy::scan
