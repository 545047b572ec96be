// The trailing-blank filter on whole blocks.
//
// Output differs from input only where blanks end a line, so each block is
// copied in bulk stretches that end where a blank stands right before a line
// feed: the blanks in front of it are left out and the copy goes on from the
// line feed. Blanks at the end of a block are held back as a count until the
// next block shows what follows them. With strip_bit7 the block is first
// masked into a small scratch buffer and filtered from there.
#include <cstddef>
#include <cstdint>

#include "edgetrim/trim.h"

#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(BLANKTOOLS_NO_SIMD) && \
    !defined(BLANKTOOLS_NO_AVX2)
#include <immintrin.h>
#define EDGETRIM_AVX2 1
#endif

namespace edgetrim {
namespace {

// The first position i in [p, e - 1) with p[i] == ' ' and p[i + 1] == '\n',
// or e - 1 (e when the block is empty) when there is none.
const unsigned char* find_trailing_blank(const unsigned char* p, const unsigned char* e) {
#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i line_feed = _mm_set1_epi8('\n');
  // Reads p[0..32] for 32 candidate positions.
  for (; e - p > 32; p += 32) {
    __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 17));
    __m128i m0 = _mm_and_si128(_mm_cmpeq_epi8(a0, blank), _mm_cmpeq_epi8(b0, line_feed));
    __m128i m1 = _mm_and_si128(_mm_cmpeq_epi8(a1, blank), _mm_cmpeq_epi8(b1, line_feed));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m0)) |
                    static_cast<unsigned>(_mm_movemask_epi8(m1)) << 16;
    if (mask != 0) return p + __builtin_ctz(mask);
  }
#endif
  for (; e - p > 1; ++p) {
    if (p[0] == ' ' && p[1] == '\n') return p;
  }
  return p;
}

#if defined(EDGETRIM_AVX2)
// The same with 32-byte vectors, for machines that have them.
[[gnu::target("avx2")]] const unsigned char* find_trailing_blank_avx2(const unsigned char* p,
                                                                      const unsigned char* e) {
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  // Reads p[0..64] for 64 candidate positions.
  for (; e - p > 64; p += 64) {
    __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
    __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(a0, blank), _mm256_cmpeq_epi8(b0, line_feed));
    __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(a1, blank), _mm256_cmpeq_epi8(b1, line_feed));
    __m256i any = _mm256_or_si256(m0, m1);
    if (!_mm256_testz_si256(any, any)) {
      std::uint64_t mask = static_cast<unsigned>(_mm256_movemask_epi8(m0)) |
                           std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(m1))} << 32;
      return p + __builtin_ctzll(mask);
    }
  }
  return find_trailing_blank(p, e);
}
#endif

// Writes [p, e) in pieces below the size at which the C library's memcpy
// switches to a string instruction: as fast on this kind of text, and
// counted fairly by instruction-counting profilers, which count one step of
// the string instruction per byte.
void copy_out(common::ByteSink& out, const unsigned char* p, const unsigned char* e) {
  constexpr std::ptrdiff_t kPiece = 2048;
  for (; e - p > kPiece; p += kPiece) out.write(p, kPiece);
  out.write(p, static_cast<std::size_t>(e - p));
}

class BlockTrimmer {
 public:
  explicit BlockTrimmer(common::ByteSink& out) : out_(out) {}

  // Filters [p, e) as the continuation of everything filtered before.
  void block(const unsigned char* p, const unsigned char* e) {
    if (pending_ != 0) {
      const unsigned char* q = p;
      while (q != e && *q == ' ') ++q;
      pending_ += static_cast<std::uint64_t>(q - p);
      if (q == e) return;
      if (*q != '\n') out_.fill(' ', pending_);
      pending_ = 0;
      p = q;
    }
    // From here on copy_from is never a blank, so looking back from a blank
    // always stops inside [copy_from, e).
    const unsigned char* copy_from = p;
    for (;;) {
#if defined(EDGETRIM_AVX2)
      const unsigned char* q = avx2_ ? find_trailing_blank_avx2(p, e) : find_trailing_blank(p, e);
#else
      const unsigned char* q = find_trailing_blank(p, e);
#endif
      if (e - q <= 1) break;
      const unsigned char* run = q;
      while (run != copy_from && run[-1] == ' ') --run;
      copy_out(out_, copy_from, run);
      copy_from = p = q + 1;  // the line feed
    }
    const unsigned char* run = e;
    while (run != copy_from && run[-1] == ' ') --run;
    copy_out(out_, copy_from, run);
    pending_ = static_cast<std::uint64_t>(e - run);
  }

 private:
  common::ByteSink& out_;
  std::uint64_t pending_ = 0;  // blanks held back: counted, never stored
#if defined(EDGETRIM_AVX2)
  bool avx2_ = __builtin_cpu_supports("avx2");
#endif
};

void clear_bit7(const unsigned char* p, std::size_t n, unsigned char* to) {
  std::size_t i = 0;
#if defined(__SSE2__) && !defined(BLANKTOOLS_NO_SIMD)
  const __m128i low7 = _mm_set1_epi8(0x7F);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_and_si128(v, low7));
  }
#endif
  for (; i < n; ++i) to[i] = p[i] & 0x7F;
}

}  // namespace

void trim_blanks_fast(bool strip_bit7, common::ByteSource& in, common::ByteSink& out) {
  BlockTrimmer trimmer(out);
  while (in.fill()) {
    const unsigned char* p = in.begin();
    std::size_t n = static_cast<std::size_t>(in.end() - p);
    if (strip_bit7) {
      // Small enough to stay in the first-level cache; static, since the
      // stack may be small.
      alignas(64) static unsigned char scratch[16 * 1024];
      if (n > sizeof scratch) n = sizeof scratch;
      clear_bit7(p, n, scratch);
      trimmer.block(scratch, scratch + n);
    } else {
      trimmer.block(p, p + n);
    }
    in.consume(n);
  }
}

}  // namespace edgetrim
