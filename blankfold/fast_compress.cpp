// The blank folding filter on whole blocks.
//
// Output differs from input only where a run of blanks outside a string
// reaches a stop, so each block is copied in bulk stretches and the filter
// stops only at the bytes that can change its state: the double quote, the
// backslash, the TAB, a slash and an asterisk next to each other ("/*" or
// "*/"), and the second blank of a run. Line feeds are found with the same
// scan, a chunk at a time, and only give the column where a run starts.
//
// A single blank behaves like any other byte: it is always written as a
// blank. A run of two or more blanks is measured at once and its TABs are
// worked out from a table of the next stop after each column; a run that
// reaches no stop stays in the stretch.
//
// last_written only matters when it is a backslash, a slash or an asterisk.
// Output and input agree byte for byte outside runs of blanks, so the byte
// before any position is known; only a backslash (or a byte right after an
// odd one) needs the state kept at the last event.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blankfold/compress.h"
#include "common/byte_vectors.h"

namespace blankfold {
namespace {

constexpr std::uint64_t kNoStop = UINT64_MAX;

// after[c]: the first stop beyond column c; count[c]: the stops up to c;
// last[c]: the last stop up to c, or 0.
class NextStops {
 public:
  explicit NextStops(const TabStops& tab_stops) {
    std::uint64_t next = kNoStop;
    after_[255] = kNoStop;
    for (int c = 254; c >= 0; --c) {
      if (tab_stops.is_stop(static_cast<std::uint64_t>(c) + 1)) next = c + 1;
      after_[c] = next;
    }
    count_[0] = last_[0] = 0;
    for (int c = 1; c <= 255; ++c) {
      bool stop = tab_stops.is_stop(static_cast<std::uint64_t>(c));
      count_[c] = static_cast<unsigned char>(count_[c - 1] + stop);
      last_[c] = stop ? static_cast<unsigned char>(c) : last_[c - 1];
      if (stop && last_[c - 1] == c - 1 && count_[c - 1] != 0) tabs_only_ = false;
    }
  }
  std::uint64_t first_after(std::uint64_t column) const {
    return column < 255 ? after_[column] : kNoStop;
  }
  // No stop right after another: every stop of a run but its first is
  // reached by more than one blank, so becomes a TAB.
  bool tabs_only() const { return tabs_only_; }

  // When tabs_only(): writes at o what a run of blanks from column start up
  // to column end (the column after its last blank) turns into, given that
  // it reaches a stop. It may store up to 32 bytes more than the run's
  // length; returns the end of what it wrote.
  unsigned char* fold_run(unsigned char* o, std::uint64_t start, std::uint64_t end) const {
    static constexpr unsigned char kBlanks[32] = {
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    static constexpr unsigned char kTabs[8] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};
    std::uint64_t to = end < 255 ? end : 255;
    unsigned n = static_cast<unsigned>(count_[to] - count_[start]);  // stops reached, >= 1
    *o = after_[start] - start > 1 ? '\t' : ' ';
    std::memcpy(o + 1, kTabs, 8);  // most runs reach at most nine stops
    for (unsigned i = 9; i < n; i += 8) std::memcpy(o + i, kTabs, 8);
    o += n;
    std::uint64_t blanks = end - last_[to];
    if (blanks <= 32) {
      std::memcpy(o, kBlanks, 32);
    } else {
      std::memset(o, ' ', blanks);
    }
    return o + blanks;
  }

 private:
  std::uint64_t after_[256];
  unsigned char count_[256];
  unsigned char last_[256];
  bool tabs_only_ = true;
};

// Copies n bytes from from to o and returns o + n. Short stretches go in
// one 64-byte piece or in 32-byte pieces, which may read up to e and store
// 64 bytes beyond o + n.
unsigned char* copy_stretch(unsigned char* o, const unsigned char* from, std::size_t n,
                            const unsigned char* e) {
  if (n <= 64 && e - from >= 64) {
    std::memcpy(o, from, 64);
  } else if (n <= 128 && static_cast<std::size_t>(e - from) >= n + 32) {
    for (std::size_t i = 0; i < n; i += 32) std::memcpy(o + i, from + i, 32);
  } else {
    std::memcpy(o, from, n);
  }
  return o + n;
}

// A chunk of the block, from b to end (at most 64 bytes). Bit i of events:
// b[i] is a double quote, a backslash or a TAB, or the second byte of "/*",
// "*/" or two blanks; of line_feeds: b[i] is a line feed; of pairs: b[i] is
// the second byte of two blanks.
struct Chunk {
  const unsigned char* b;
  const unsigned char* end;
  std::uint64_t events;
  std::uint64_t line_feeds;
  std::uint64_t pairs;
};

// The bits of blanks (bit i for byte i of a chunk, bits past the chunk set)
// in the runs that start a line (line_starts: the byte before is a line
// feed) and end before the line's first stop, that is, hold fewer than
// indent blanks; 0 when indent is 0. Such a run is written as it stands,
// so its pairs are no events: most indentation is two to six blanks.
inline std::uint64_t short_indents(std::uint64_t blanks, std::uint64_t line_starts,
                                   unsigned indent) {
  std::uint64_t starts = blanks & line_starts;
  if (starts == 0 || indent == 0) return 0;
  // long: the bits where indent blanks in a row start (n of them at first).
  std::uint64_t long_runs = blanks;
  unsigned n = 1;
  for (; 2 * n <= indent; n *= 2) long_runs &= long_runs >> n | ~(~std::uint64_t{0} >> n);
  long_runs &= long_runs >> (indent - n) | ~(~std::uint64_t{0} >> (indent - n));
  // Adding a run's first bit clears the run and sets the bit after it.
  return blanks & ~(blanks + (starts & ~long_runs));
}

// Where the current line starts, as an address: the column of byte q is
// q - start + 1, so start lies before the block when the line began in an
// earlier one.
struct Line {
  std::uintptr_t start;

  Line(const unsigned char* p, std::uint64_t column)
      : start(reinterpret_cast<std::uintptr_t>(p) - (column - 1)) {}
  std::uint64_t column(const unsigned char* q) const {
    return reinterpret_cast<std::uintptr_t>(q) - start + 1;
  }
  // Takes the line feeds of mask (bit i for from[i]) into account, without a
  // branch: whether a chunk holds a line feed is hard to predict.
  void pass(const unsigned char* from, std::uint64_t mask) {
    std::uintptr_t last = reinterpret_cast<std::uintptr_t>(from) + 64 - __builtin_clzll(mask | 1);
    std::uintptr_t keep = static_cast<std::uintptr_t>(mask != 0) - 1;  // all ones when mask is 0
    start = (start & keep) | (last & ~keep);
  }
};

bool is_pair(unsigned char prev, unsigned char c) {
  return (c == ' ' && prev == ' ') || (c == '*' && prev == '/') || (c == '/' && prev == '*');
}

// The chunk at b of up to n bytes, by the byte loop; prev is b[-1].
Chunk scan_bytes(const unsigned char* b, const unsigned char* e, std::ptrdiff_t n,
                 unsigned char prev) {
  if (e - b < n) n = e - b;
  Chunk c{b, b + n, 0, 0, 0};
  for (std::ptrdiff_t i = 0; i < n; prev = b[i++]) {
    unsigned char ch = b[i];
    bool event = ch == '"' || ch == '\\' || ch == '\t' || is_pair(prev, ch);
    c.events |= static_cast<std::uint64_t>(event) << i;
    c.line_feeds |= static_cast<std::uint64_t>(ch == '\n') << i;
    c.pairs |= static_cast<std::uint64_t>(ch == ' ' && prev == ' ') << i;
  }
  return c;
}

// Each of the next_event functions returns the first chunk from b on that
// holds an event, or the last chunk of the block, and passes the line feeds
// of the chunks before it to line. p is the start of the block, prev the
// byte before it.
using NextEvent = Chunk (*)(const unsigned char* b, const unsigned char* e, const unsigned char* p,
                            unsigned char prev, Line& line, unsigned indent);

[[maybe_unused]] Chunk next_event_bytes(const unsigned char* b, const unsigned char* e,
                                        const unsigned char* p, unsigned char prev, Line& line,
                                        unsigned /*indent*/) {
  for (;; b += 64) {
    Chunk c = scan_bytes(b, e, 64, b == p ? prev : b[-1]);
    if (c.events != 0 || c.end == e) return c;
    line.pass(b, c.line_feeds);
  }
}

// The first byte at or after p that is not a blank, or e.
using SkipBlanks = const unsigned char* (*)(const unsigned char* p, const unsigned char* e);
[[maybe_unused]] const unsigned char* skip_blanks_bytes(const unsigned char* p,
                                                        const unsigned char* e) {
  while (p != e && *p == ' ') ++p;
  return p;
}

// The same two scans with byte vectors, 16 and 32 bytes at a time.
#define BLANKTOOLS_SCANS "blankfold/fast_compress_scan.inc"
#include "common/for_each_width.inc"
#undef BLANKTOOLS_SCANS

// The scans every machine of the target has.
#if defined(BLANKTOOLS_SSE2)
constexpr NextEvent kBaseNextEvent = sse2::next_event;
constexpr SkipBlanks kBaseSkipBlanks = sse2::skip_blanks;
#else
constexpr NextEvent kBaseNextEvent = next_event_bytes;
constexpr SkipBlanks kBaseSkipBlanks = skip_blanks_bytes;
#endif

class BlockFolder {
 public:
  BlockFolder(const TabStops& tab_stops, common::ByteSink& out) : stops_(tab_stops), out_(out) {}

  // Filters [p, e) as the continuation of everything before; false at a
  // TAB, with everything before it written.
  bool block(const unsigned char* p, const unsigned char* e) {
#if defined(BLANKTOOLS_AVX2)
    if (avx2_) return block_avx2(p, e);
#endif
    return block_with<kBaseNextEvent, kBaseSkipBlanks>(p, e);
  }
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
  // last_written after the byte before q. Bytes that are no event byte are
  // neither a backslash nor a double quote, and the byte after an event is
  // its own last_written unless the event left a backslash.
  unsigned char last_before(const unsigned char* q, const unsigned char* last_end) const {
    if (q == last_end) return last_;
    if (q - 1 == last_end && last_ == '\\') return 0;
    return q[-1] == '/' || q[-1] == '*' ? q[-1] : 0;
  }
  // The blanks after the last stop of a run: usually fewer than a stop
  // interval, too few for a call to memset.
  void put_blanks(std::uint64_t n) {
    if (n > 16) return out_.fill(' ', n);
    for (; n != 0; --n) out_.put(' ');
  }
  void copy(const unsigned char* from, const unsigned char* to) {
    out_.write(from, static_cast<std::size_t>(to - from));
  }

  NextStops stops_;
  // The blanks a run that starts a line needs to reach a stop, or 0 when
  // that is more than a chunk or no more than a pair.
  unsigned indent_ = [](std::uint64_t blanks) {
    return blanks >= 3 && blanks <= 64 ? static_cast<unsigned>(blanks) : 0;
  }(stops_.first_after(1) - 1);
  common::ByteSink& out_;
#if defined(BLANKTOOLS_AVX2)
  // The whole loop compiled for AVX2, with its scan inlined.
  [[gnu::target("avx2"), gnu::flatten]] bool block_avx2(const unsigned char* p,
                                                        const unsigned char* e) {
    return block_with<avx2::next_event, avx2::skip_blanks>(p, e);
  }
  bool avx2_ = __builtin_cpu_supports("avx2");
#endif
  template <NextEvent next_event, SkipBlanks skip_blanks>
  bool block_with(const unsigned char* p, const unsigned char* e);
  std::uint64_t column_ = 1;  // column of the next byte
  // While in_run_, the blanks of columns run_start_ .. column_ - 1 are
  // pending: counted, not written, and not part of any stretch.
  bool in_run_ = false;
  std::uint64_t run_start_ = 1;
  bool in_string_ = false;
  std::int64_t comment_depth_ = 0;
  unsigned char last_ = 0;  // last_written: '\\', '/', '*' or 0
  unsigned char prev_ = 0;  // the byte before the block
};

template <NextEvent next_event, SkipBlanks skip_blanks>
bool BlockFolder::block_with(const unsigned char* p, const unsigned char* e) {
  if (in_run_) {
    const unsigned char* q = skip_blanks(p, e);
    column_ += static_cast<std::uint64_t>(q - p);
    advance_run(column_);
    if (q == e) return true;
    out_.fill(' ', column_ - run_start_);
    in_run_ = false;
    last_ = 0;
    prev_ = ' ';
    p = q;
  }
  const unsigned char* copy_from = p;  // start of the stretch not yet written
  Line line{p, column_};
  // last_ is last_written right after the byte before last_end; see last_before.
  const unsigned char* last_end = p;
  for (const unsigned char* b = p; b < e;) {
    Chunk c = next_event(b, e, p, prev_, line, indent_);
    b = c.b;
    std::uint64_t events = c.events;
    const unsigned char* next = c.end;
    while (events != 0) {
      const unsigned char* q = b + __builtin_ctzll(events);
      const unsigned char* r = q + 1;  // where the scan goes on
      unsigned char ch = *q;
      if (ch == ' ') {
        // The second blank of a run; inside a string it is an ordinary byte.
        if (!in_string_) {
          line.pass(b, c.line_feeds & ((std::uint64_t{1} << (q - b)) - 1));
          const unsigned char* start = q - 1;
          // The run ends at the first byte of the chunk that is no pair,
          // or goes on past the chunk.
          std::uint64_t rest = ~c.pairs >> (q - b);
          r = rest != 0 ? q + __builtin_ctzll(rest) : c.end;
          if (r == c.end) r = skip_blanks(r, e);
          std::uint64_t start_column = line.column(start);
          std::uint64_t end_column = start_column + static_cast<std::uint64_t>(r - start);
          if (r == e) {
            copy(copy_from, start);
            run_start_ = start_column;
            column_ = end_column;
            advance_run(column_);
            in_run_ = true;
            return true;
          }
          if (stops_.first_after(start_column) <= end_column) {
            std::size_t stretch = static_cast<std::size_t>(start - copy_from);
            std::size_t blanks = static_cast<std::size_t>(r - start);
            // The stretch and the run straight into the sink's buffer when
            // it has room for both and the pieces stored beyond them.
            if (unsigned char* o =
                    stops_.tabs_only() ? out_.reserve(stretch + blanks + 80) : nullptr) {
              o = copy_stretch(o, copy_from, stretch, e);
              out_.commit(stops_.fold_run(o, start_column, end_column));
            } else {
              copy(copy_from, start);
              run_start_ = start_column;
              advance_run(end_column);
              put_blanks(end_column - run_start_);
            }
            copy_from = r;
          }
          last_ = 0;
          last_end = r;
        }
      } else if (ch == '\t') {
        copy(copy_from, q);
        return false;
      } else {
        unsigned char before = last_before(q, last_end);
        if (ch == '"') {
          if (comment_depth_ == 0 && before != '\\') in_string_ = !in_string_;
          last_ = 0;
        } else if (ch == '\\') {
          last_ = before == '\\' ? 0 : '\\';
        } else {  // the second byte of "/*" or "*/"
          if (!in_string_) comment_depth_ += ch == '*' ? before == '/' : -(before == '*');
          last_ = ch;
        }
        last_end = r;
      }
      if (r >= c.end) {
        next = r;
        break;
      }
      events &= ~std::uint64_t{0} << (r - b);
    }
    line.pass(b, c.line_feeds &
                     (next >= c.end ? ~std::uint64_t{0} : (std::uint64_t{1} << (next - b)) - 1));
    b = next;
  }
  last_ = last_before(e, last_end);
  prev_ = e[-1];
  column_ = line.column(e);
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

CompressEnd compress_blanks_fast(const TabStops& tab_stops, common::ByteSource& in,
                                 common::ByteSink& out) {
  BlockFolder folder(tab_stops, out);
  while (in.fill()) {
    const unsigned char* p = in.begin();
    const unsigned char* e = in.end();
    bool ok = folder.block(p, e);
    in.consume(static_cast<std::size_t>(e - p));
    if (!ok) return CompressEnd::tab_encountered;
  }
  folder.finish();
  return CompressEnd::end_of_input;
}

}  // namespace blankfold
