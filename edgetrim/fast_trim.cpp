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

#include "common/byte_vectors.h"
#include "edgetrim/trim.h"

namespace edgetrim {
namespace {

// The first position i in [p, e - 1) with p[i] == ' ' and p[i + 1] == '\n',
// or e - 1 (e when the block is empty) when there is none.
using FindTrailingBlank = const unsigned char* (*)(const unsigned char* p, const unsigned char* e);
const unsigned char* find_trailing_blank_bytes(const unsigned char* p, const unsigned char* e) {
  for (; e - p > 1; ++p) {
    if (p[0] == ' ' && p[1] == '\n') return p;
  }
  return p;
}

// The same with byte vectors, 32 and 64 bytes at a time.
#define BLANKTOOLS_SCANS "edgetrim/fast_trim_scan.inc"
#include "common/for_each_width.inc"
#undef BLANKTOOLS_SCANS

// The scan every machine of the target has.
#if defined(BLANKTOOLS_SSE2)
constexpr FindTrailingBlank kBaseFind = sse2::find_trailing_blank;
#else
constexpr FindTrailingBlank kBaseFind = find_trailing_blank_bytes;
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
#if defined(BLANKTOOLS_AVX2)
      const unsigned char* q = avx2_ ? avx2::find_trailing_blank(p, e) : kBaseFind(p, e);
#else
      const unsigned char* q = kBaseFind(p, e);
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
#if defined(BLANKTOOLS_AVX2)
  bool avx2_ = __builtin_cpu_supports("avx2");
#endif
};

void clear_bit7(const unsigned char* p, std::size_t n, unsigned char* to) {
  std::size_t i = 0;
#if defined(BLANKTOOLS_SSE2)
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
