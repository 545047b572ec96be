// The blank compression filter on whole blocks.
//
// Output differs from input only where a run of blanks outside a string
// reaches a stop, so each block is copied in bulk stretches and the filter
// stops only at the bytes that can change its state: the double quote, the
// backslash, the slash, the asterisk, the line feed, the TAB, and the second
// blank of a run. A single blank behaves like any other byte: it is always
// written as a blank, and like an ordinary byte it leaves last_written at a
// value that none of the rules ask about. A run of two or more blanks is
// measured at once and its TABs are worked out from a table of the next stop
// after each column; a run that reaches no stop stays in the stretch.
//
// last_written only matters when it is a backslash, a slash or an asterisk,
// so it is kept as 0 after any other byte: after an ordinary byte, whatever
// came before it, it is 0 in the plain loop's terms as well.
#include <cstddef>
#include <cstdint>

#include "blankfold/compress.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blankfold {
namespace {

constexpr std::uint64_t kNoStop = UINT64_MAX;

// after[c]: the first stop beyond column c.
class NextStops {
 public:
  explicit NextStops(const TabStops& tab_stops) {
    std::uint64_t next = kNoStop;
    after_[255] = kNoStop;
    for (int c = 254; c >= 0; --c) {
      if (tab_stops.is_stop(static_cast<std::uint64_t>(c) + 1)) next = c + 1;
      after_[c] = next;
    }
  }
  std::uint64_t first_after(std::uint64_t column) const {
    return column < 255 ? after_[column] : kNoStop;
  }

 private:
  std::uint64_t after_[256];
};

// Byte classes for the scalar scan.
constexpr unsigned char kSpecial = 1;
constexpr unsigned char kBlank = 2;

struct ClassTable {
  unsigned char of[256] = {};
  constexpr ClassTable() {
    for (unsigned char c : {'\t', '\n', '"', '*', '/', '\\'}) of[c] = kSpecial;
    of[' '] = kBlank;
  }
};
constexpr ClassTable kClass;

// Bit i of special: b[i] is one of the bytes above; of blanks: b[i] is a
// blank. Bits at or beyond e are clear.
struct Chunk {
  unsigned special;
  unsigned blanks;
};

Chunk scan_chunk(const unsigned char* b, const unsigned char* e) {
#if defined(__SSE2__)
  if (e - b >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    __m128i s = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    s = _mm_or_si128(s, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    s = _mm_or_si128(s, _mm_cmpeq_epi8(v, _mm_set1_epi8('*')));
    s = _mm_or_si128(s, _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
    s = _mm_or_si128(s, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    return {static_cast<unsigned>(_mm_movemask_epi8(s)),
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))))};
  }
#endif
  Chunk c{0, 0};
  std::ptrdiff_t n = e - b < 16 ? e - b : 16;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    unsigned k = kClass.of[b[i]];
    c.special |= (k & kSpecial) << i;
    c.blanks |= (k >> 1) << i;
  }
  return c;
}

// The first byte at or after p that is not a blank, or e.
const unsigned char* skip_blanks(const unsigned char* p, const unsigned char* e) {
#if defined(__SSE2__)
  for (; e - p >= 16; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    if (m != 0xFFFF) return p + __builtin_ctz(~m);
  }
#endif
  while (p != e && *p == ' ') ++p;
  return p;
}

class BlockFolder {
 public:
  BlockFolder(const TabStops& tab_stops, common::ByteSink& out) : stops_(tab_stops), out_(out) {}

  // Filters [p, e) as the continuation of everything before; false at a
  // TAB, with everything before it written.
  bool block(const unsigned char* p, const unsigned char* e);
  // End of input: the pending blanks go out as blanks.
  void finish() {
    if (in_run_) out_.fill(' ', column_ - run_start_);
  }

 private:
  // The blanks of the run now reach column to: writes a TAB (or a blank
  // after a single blank) for every stop they reach.
  void advance_run(std::uint64_t to) {
    for (std::uint64_t s; (s = stops_.first_after(run_start_)) <= to; run_start_ = s) {
      out_.put(s - run_start_ > 1 ? '\t' : ' ');
    }
  }
  void copy(const unsigned char* from, const unsigned char* to) {
    out_.write(from, static_cast<std::size_t>(to - from));
  }

  NextStops stops_;
  common::ByteSink& out_;
  std::uint64_t column_ = 1;  // column of the next byte
  // While in_run_, the blanks of columns run_start_ .. column_ - 1 are
  // pending: counted, not written, and not part of any stretch.
  bool in_run_ = false;
  std::uint64_t run_start_ = 1;
  bool in_string_ = false;
  std::int64_t comment_depth_ = 0;
  unsigned char last_ = 0;  // last_written: '\\', '/', '*' or 0
};

bool BlockFolder::block(const unsigned char* p, const unsigned char* e) {
  if (in_run_) {
    const unsigned char* q = skip_blanks(p, e);
    column_ += static_cast<std::uint64_t>(q - p);
    advance_run(column_);
    if (q == e) return true;
    out_.fill(' ', column_ - run_start_);
    in_run_ = false;
    last_ = 0;
    p = q;
  }
  const unsigned char* copy_from = p;  // start of the stretch not yet written
  const unsigned char* line = p;       // the column of line is line_column
  std::uint64_t line_column = column_;
  const unsigned char* last_end = p;  // just after the last byte last_ stands for
  const unsigned char* b = p;         // the chunk being scanned
  unsigned carry = 0;                 // b[-1] is a blank of the scan
  while (b < e) {
    Chunk c = scan_chunk(b, e);
    unsigned mask = c.special | (c.blanks & ((c.blanks << 1) | carry));
    carry = c.blanks >> 15 & 1;
    const unsigned char* next = b + 16;
    while (mask != 0) {
      const unsigned char* q = b + __builtin_ctz(mask);
      const unsigned char* r = q + 1;  // where the scan goes on
      unsigned char ch = *q;
      if (ch == ' ') {
        // The second blank of a run; inside a string it is an ordinary byte.
        if (!in_string_) {
          const unsigned char* start = q - 1;
          r = skip_blanks(r, e);
          std::uint64_t start_column = line_column + static_cast<std::uint64_t>(start - line);
          std::uint64_t end_column = start_column + static_cast<std::uint64_t>(r - start);
          if (r == e) {
            copy(copy_from, start);
            copy_from = e;
            run_start_ = start_column;
            column_ = end_column;
            advance_run(column_);
            in_run_ = true;
            return true;
          }
          if (stops_.first_after(start_column) <= end_column) {
            copy(copy_from, start);
            copy_from = r;
            run_start_ = start_column;
            advance_run(end_column);
            out_.fill(' ', end_column - run_start_);
          }
          last_ = 0;
          last_end = r;
        }
      } else {
        if (q != last_end) last_ = 0;
        last_end = r;
        bool escaped = last_ == '\\';
        switch (ch) {
          case '\t':
            copy(copy_from, q);
            return false;
          case '\n':
            line = r;
            line_column = 1;
            break;
          case '"':
            if (comment_depth_ == 0 && !escaped) in_string_ = !in_string_;
            break;
          case '/':
            if (!in_string_ && last_ == '*') --comment_depth_;
            break;
          case '*':
            if (!in_string_ && last_ == '/') ++comment_depth_;
            break;
        }
        last_ = escaped || ch == '\n' || ch == '"' ? 0 : ch;
      }
      if (r - b >= 16) {
        next = r;
        carry = r[-1] == ' ';
        break;
      }
      mask &= ~0u << (r - b);
    }
    b = next;
  }
  if (e != last_end) last_ = 0;
  column_ = line_column + static_cast<std::uint64_t>(e - line);
  if (e[-1] == ' ' && !in_string_) {
    // A single blank ends the block: whether it joins a run is up to the
    // next block.
    copy(copy_from, e - 1);
    run_start_ = column_ - 1;
    advance_run(column_);
    in_run_ = true;
  } else {
    copy(copy_from, e);
  }
  return true;
}

}  // namespace

FoldEnd compress_blanks_fast(const TabStops& tab_stops, common::ByteSource& in,
                             common::ByteSink& out) {
  BlockFolder folder(tab_stops, out);
  while (in.fill()) {
    const unsigned char* p = in.begin();
    const unsigned char* e = in.end();
    bool ok = folder.block(p, e);
    in.consume(static_cast<std::size_t>(e - p));
    if (!ok) return FoldEnd::tab_encountered;
  }
  folder.finish();
  return FoldEnd::end_of_input;
}

}  // namespace blankfold
