// Byte vectors for the filters' scans: the same few operations on the 16
// bytes of an SSE2 register and on the 32 of an AVX2 one, so that a scan is
// written once for both widths (blankfold/fast_compress_scan.inc,
// edgetrim/fast_trim_scan.inc).
//
// BLANKTOOLS_SSE2 is defined where SSE2 is there (every x86-64 machine),
// BLANKTOOLS_AVX2 where the compiler can build functions for AVX2, which a
// program calls only after asking the processor. Defining BLANKTOOLS_NO_AVX2
// leaves out the second and BLANKTOOLS_NO_SIMD both, as the tests do to
// check the loops that other machines run.
#pragma once

#include <cstdint>

#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
#define BLANKTOOLS_SSE2 1
#include <emmintrin.h>
#endif
#if defined(BLANKTOOLS_SSE2) && defined(__GNUC__) && defined(__x86_64__) && \
    !defined(BLANKTOOLS_NO_AVX2)
#define BLANKTOOLS_AVX2 1
#include <immintrin.h>
#endif

namespace common {

// The operations, byte by byte: eq gives 0xFF where the bytes are equal and
// 0 elsewhere, min the smaller (unsigned) byte; mask takes the top bit of
// each byte into bit i for byte i, and any says whether a byte is not 0.

#if defined(BLANKTOOLS_SSE2)
struct Sse2 {
  using V = __m128i;
  static constexpr int kWidth = 16;

  static V load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static V splat(char c) { return _mm_set1_epi8(c); }
  static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V min(V a, V b) { return _mm_min_epu8(a, b); }
  static V bit_and(V a, V b) { return _mm_and_si128(a, b); }
  static V bit_or(V a, V b) { return _mm_or_si128(a, b); }
  static V bit_xor(V a, V b) { return _mm_xor_si128(a, b); }
  static std::uint64_t mask(V v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
  static bool any(V v) { return _mm_movemask_epi8(v) != 0; }
};
#endif

#if defined(BLANKTOOLS_AVX2)
// Each function is compiled for AVX2: only functions compiled for it as well
// take them in.
struct Avx2 {
  using V = __m256i;
  static constexpr int kWidth = 32;

  [[gnu::target("avx2")]] static V load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  [[gnu::target("avx2")]] static V splat(char c) { return _mm256_set1_epi8(c); }
  [[gnu::target("avx2")]] static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  [[gnu::target("avx2")]] static V min(V a, V b) { return _mm256_min_epu8(a, b); }
  [[gnu::target("avx2")]] static V bit_and(V a, V b) { return _mm256_and_si256(a, b); }
  [[gnu::target("avx2")]] static V bit_or(V a, V b) { return _mm256_or_si256(a, b); }
  [[gnu::target("avx2")]] static V bit_xor(V a, V b) { return _mm256_xor_si256(a, b); }
  [[gnu::target("avx2")]] static std::uint64_t mask(V v) {
    return static_cast<unsigned>(_mm256_movemask_epi8(v));
  }
  [[gnu::target("avx2")]] static bool any(V v) { return !_mm256_testz_si256(v, v); }
};
#endif

}  // namespace common
