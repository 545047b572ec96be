#include "blanktidy/tidy.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "blanktidy/languages/lex.h"

namespace blanktidy {

namespace {

#ifdef BLANKTIDY_TEST_FOLD_LITERALS
// A deliberately broken rule, for the test of the self-check: blanks in
// string and character literals fold too.
constexpr bool kFoldLiterals = true;
#else
constexpr bool kFoldLiterals = false;
#endif

// Whitespace held exactly: stretches of one byte (blank, TAB, CR or LF), each as
// its kind and count in one byte or more (a count of 32 or more takes more),
// so it never takes more bytes than it holds, and a few for a long stretch.
// Past kMemory bytes (a run of that many stretches at least) they go on to a
// temporary file that no name refers to, so that the memory stays the same
// however long the run.
class ExactRun {
 public:
  static constexpr std::size_t kMemory = 64 * 1024;

  ExactRun() = default;
  ExactRun(const ExactRun&) = delete;
  ExactRun& operator=(const ExactRun&) = delete;
  ~ExactRun() {
    if (spill_ != nullptr) std::fclose(spill_);
  }

  void add(char c, std::uint64_t n = 1) {
    if (n == 0) return;
    if (count_ != 0 && c != last_) commit();
    last_ = c;
    count_ += n;
  }
  void clear() {
    bytes_.clear();
    count_ = 0;
    spilled_ = 0;
  }
  template <class F>
  void for_each(F&& f) {
    std::string chunk;
    for (std::uint64_t at = 0; at < spilled_ && error_ == 0;) {
      std::size_t old = chunk.size();
      chunk.resize(kMemory);
      std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kMemory - old, spilled_ - at));
      ssize_t k = pread(fileno(spill_), chunk.data() + old, want, static_cast<off_t>(at));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        error_ = k < 0 ? errno : EIO;
        break;
      }
      at += static_cast<std::uint64_t>(k);
      chunk.resize(old + static_cast<std::size_t>(k));
      chunk.erase(0, decode(chunk, f));
    }
    decode(bytes_, f);
    if (count_ != 0) f(last_, count_);
  }
  // Takes the last stretch back when it is of c: how many there were.
  std::uint64_t take_last(char c) {
    std::uint64_t n = last_ == c ? count_ : 0;
    count_ -= n;
    return n;
  }
  bool empty() const { return count_ == 0 && bytes_.empty() && spilled_ == 0; }
  // The errno of a failed temporary file, or 0.
  int error() const { return error_; }
  std::size_t memory() const { return bytes_.capacity(); }

 private:
  static constexpr char kKinds[] = {' ', '\t', '\r', '\n'};
  // First byte: kind (2 bits), more (1 bit), count's low 5 bits; then 7 bits
  // a byte, the top bit saying that more follow.
  void commit() {
    int kind = last_ == ' ' ? 0 : last_ == '\t' ? 1 : last_ == '\r' ? 2 : 3;
    std::uint64_t n = count_;
    bytes_.push_back(static_cast<char>(kind << 6 | (n > 31 ? 32 : 0) | (n & 31)));
    for (n >>= 5; n != 0; n >>= 7)
      bytes_.push_back(static_cast<char>((n > 127 ? 128 : 0) | (n & 127)));
    count_ = 0;
    if (bytes_.size() >= kMemory) spill();
  }
  void spill() {
    if (error_ != 0) return;
    if (spill_ == nullptr && (spill_ = std::tmpfile()) == nullptr) {
      error_ = errno;
      return;
    }
    for (std::size_t done = 0; done < bytes_.size();) {
      ssize_t k = pwrite(fileno(spill_), bytes_.data() + done, bytes_.size() - done,
                         static_cast<off_t>(spilled_ + done));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        error_ = k < 0 ? errno : ENOSPC;
        return;
      }
      done += static_cast<std::size_t>(k);
    }
    spilled_ += bytes_.size();
    bytes_.clear();
  }
  // Calls f for each whole stretch in bytes; returns how many bytes they took.
  template <class F>
  static std::size_t decode(std::string_view bytes, F& f) {
    std::size_t i = 0;
    while (i != bytes.size()) {
      std::size_t j = i;
      auto first = static_cast<unsigned char>(bytes[j++]);
      std::uint64_t n = first & 31;
      int shift = 5;
      bool more = first & 32;
      for (; more && j != bytes.size(); shift += 7) {
        auto b = static_cast<unsigned char>(bytes[j++]);
        n |= static_cast<std::uint64_t>(b & 127) << shift;
        more = b & 128;
      }
      if (more) break;  // its end is in the next chunk
      f(kKinds[first >> 6], n);
      i = j;
    }
    return i;
  }
  std::string bytes_;
  char last_ = 0;
  std::uint64_t count_ = 0;  // of last_, not yet in bytes_
  std::FILE* spill_ = nullptr;
  std::uint64_t spilled_ = 0;  // bytes of stretches in the file, before bytes_
  int error_ = 0;
};

Dialect dialect(Language language) {
  return language == Language::c     ? Dialect::c
         : language == Language::cpp ? Dialect::cpp
                                     : Dialect::either;
}

}  // namespace

struct Tidier::State {
  State(const Rules& r, bool skip_ahead)
      : rules(r),
        lexing(lexed(r.language)),
        refold(lexing && r.mode != Mode::trim),
        hold_crs(r.final_newline != FinalNewline::keep || r.line_ends != LineEnds::keep),
        checking(lexing && (refold || hold_crs)),
        in_tail(r.final_newline == FinalNewline::exact),
        in_lex(&State::input_literal, this, dialect(r.language), skip_ahead),
        out_lex(&State::output_literal, this, dialect(r.language), skip_ahead) {
    std::vector<std::uint64_t>& c = rules.stops.columns;
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    if (rules.stops.interval == 0) rules.stops.interval = 1;
    // A language with a reader: its line ends, and where it folds, the
    // whitespace outside its literals.
    bool reader_folds = !lexing && refolds(r.language, r.mode, rules.stops);
    if (r.trim || reader_folds) reader = make_line_reader(r.language);
    if (reader && reader_folds) refold = true;
  }

  Rules rules;
  bool lexing;    // C and C++: literals are followed
  bool refold;    // their whitespace outside literals is folded or expanded (C and
                  // C++, and a language with a reader that tells its literals)
  bool hold_crs;  // line ends are converted or added: every CR outside a raw string is held
  bool checking;  // the literals of the output are lexed again

  // Output, written to the sink when full and at the end of each call. The
  // bytes from `checked` on have not been lexed again yet.
  Sink* sink = nullptr;
  std::array<char, 1 << 16> out;  // left uninitialised: a Tidier is made for each file
  std::size_t out_n = 0;
  std::size_t checked = 0;
  bool ends_open = false;  // the output so far ends in a byte other than LF

  // The first line end, for the kind of one added.
  bool kind_known = false;
  bool file_crlf = false;
  // C and C++: the last byte of text was a backslash (a line end after it
  // may end a line splice), a CR after the last byte of text ended one (a
  // trigraph's backslash; blanks and other CRs may follow that CR before the
  // LF), and the line continues one that ended so.
  bool backslash_last = false;
  bool splice_cr_last = false;
  bool line_continues = false;
  // Whether the lexer stood inside a comment or literal where the run
  // began: the end of a file trimmed ends there. A run that begins where
  // the lexer skips ahead (in code or a comment) and goes on to the end of
  // the file holds only blanks, TABs and CRs after that, which leave open
  // what was open and closed what was not: the lexer's state at the end
  // tells (run_open_at_end).
  bool run_open = false;
  bool run_open_at_end = false;
  // FinalNewline::exact: from the line end of a line with text on, the
  // output (blank lines) goes to `tail` until more text comes.
  bool in_tail;
  ExactRun tail;

  // The column of the next input byte (kept when refolding).
  std::uint64_t column = 1;

  // The held run of blanks, TABs and CRs, in segments that CRs end. The
  // open segment (after the last CR) folds (or expands) from seg_start to
  // seg_end, until it goes exact: at once for a segment that does not fold,
  // or at a TAB past the last listed stop. Then its part that folds is
  // written to `held` as it will be written out, and the rest is held
  // exactly after it. Before that, `held` has the segments already closed.
  bool in_run = false;
  bool seg_open = false;
  bool seg_exact = false;
  std::uint64_t seg_start = 0;
  std::uint64_t seg_end = 0;
  std::uint64_t crs = 0;              // CRs in the run
  std::uint64_t trailing_blanks = 0;  // blanks that end the run (CRs aside)
  ExactRun held;
  bool line_has_text = false;  // a byte other than blank, TAB and CR since the last LF
  // Nothing but blanks and TABs since the last LF: a segment that opens now
  // is the line's indentation, which alone folds with indent_only (the
  // blanks of a raw string open none).
  bool in_indentation = true;
  // The last CR ended a line splice: an LF after it would join the splice
  // once the blanks between went, so they stay (the run's blanks before that
  // CR with them; without blanks after the CR, the run goes as at any line end).
  bool keep_after_cr = false;
  bool run_splice_cr = false;  // a CR in the run ended a line splice
  // A line end at the run cut a string or character literal, whose token
  // keeps the blanks and TABs before it: the run stays as it came.
  bool run_cut = false;
  // ... just after a line splice, blanks and TABs aside: the line end stays
  // as it came (to Clang a CR of it is part of the token).
  bool end_cut = false;
  bool splice_before = false;  // a CR in the run close_run() closed last ended a line splice
  // Blanks between the LF of a line splice and a CR keep Clang from taking
  // the CR into the splice: where the trim takes them and that CR is
  // written, one blank goes before it (unless a CR goes before that LF).
  bool after_splice_lf = false;   // no byte but blanks and TABs since the LF of a splice
  bool run_after_splice = false;  // the run has such blanks before its first CR
  bool blank_before_cr = false;   // they went: a blank before the next byte, a CR
  // A backslash, LF and CR is one line splice to Clang and a splice and a
  // line end to GCC, so a CR added before that LF, or one taken from a
  // backslash, CR, LF before a CR, would change what one of them reads. A
  // line end that ends a splice and is to be converted waits: it stays as it
  // came (waiting_crs_before_cr CRs, then the LF) where both the next byte of
  // the input and the next byte written are CRs, and is converted elsewhere
  // (where blanks before the CR go, or the CR goes into a line end, the
  // converted one reads alike and stays so when tidied again).
  bool end_waits = false;
  bool waiting_seen = false;   // the next input byte came
  bool waiting_cr_in = false;  // ... and was a CR
  std::uint64_t waiting_crs = 0;
  std::uint64_t waiting_crs_before_cr = 0;

  // A language's reader (line_reader.h, Markdown among them) that tells what
  // becomes of each line end, its answer for the line end at hand, and the line ends that wait on
  // what follows. These are places in `out`, which is written up to the first of them only: once
  // settled, each gets the bytes it keeps (or none).
  std::unique_ptr<LineReader> reader;
  LineReader::Verdict verdict;
  std::uint64_t reader_crs = 0;   // CRs not yet read by it, with LineEnds::lf
  bool reader_cr_last = false;    // the last byte it read was a CR
  bool reader_line_start = true;  // ... was an LF, or there was none
  struct Hole {
    std::size_t at;
    std::uint8_t n;
    std::array<char, LineReader::kMaxWaiting> kept;
  };
  static constexpr std::size_t kMaxHoles = 256;
  std::vector<Hole> holes;

  // The self-check: the input's literals wait here until the same literals
  // come out of the output lexed again. The lexers are at most one slice
  // of input apart, so the queue stays short.
  Lexer in_lex;
  Lexer out_lex;
  std::deque<Literal> pending;
  std::optional<LiteralFault> fault;

  static void input_literal(void* self, const Literal& l) {
    State& s = *static_cast<State*>(self);
    if (s.checking && !s.fault) s.pending.push_back(l);
  }
  static void output_literal(void* self, const Literal& l) {
    State& s = *static_cast<State*>(self);
    if (s.fault) return;
    if (s.pending.empty()) {
      s.fault = LiteralFault{l.line, l.column};
      return;
    }
    const Literal& want = s.pending.front();
    if (want.hash != l.hash || want.length != l.length || want.line != l.line) {
      s.fault = LiteralFault{want.line, want.column};
    }
    s.pending.pop_front();
  }

  void check_output() {
    if (checking)
      out_lex.feed(reinterpret_cast<const unsigned char*>(out.data()) + checked, out_n - checked);
    checked = out_n;
  }
  // Writes the output. With line ends that wait, only what is before the
  // first of them goes; where that is nothing and room is needed, they are
  // kept after all (the reader holds no more).
  void flush(bool need_room = true) {
    check_output();
    if (!holes.empty() && flush_to_hole(need_room)) return;
    if (out_n != 0) sink->write(out.data(), out_n);
    out_n = 0;
    checked = 0;
  }
  // With line ends that wait: writes what is before the first of them
  // (true), or gives them up where that is nothing and room is needed.
  [[gnu::noinline]] bool flush_to_hole(bool need_room) {
    std::size_t at = holes.front().at;
    if (at == 0 && need_room) {
      reader->give_up();
      take_settled();
      return false;
    }
    if (at != 0) sink->write(out.data(), at);
    std::memmove(out.data(), out.data() + at, out_n - at);
    out_n -= at;
    for (Hole& h : holes) h.at -= at;
    checked = out_n;
    return true;
  }
  // The line ends that waited are settled: each gets its bytes, or none.
  void take_settled() {
    if (reader->settled()) settle_holes(reader->take_settled());
  }
  [[gnu::noinline]] void settle_holes(bool kept) {
    if (kept && !holes.empty()) {
      std::size_t add = 0;
      for (const Hole& h : holes) add += h.n;
      if (out.size() - out_n < add) {  // all of it goes, with the bytes kept in place
        check_output();
        std::size_t from = 0;
        for (const Hole& h : holes) {
          sink->write(out.data() + from, h.at - from);
          sink->write(h.kept.data(), h.n);
          from = h.at;
        }
        sink->write(out.data() + from, out_n - from);
        out_n = checked = 0;
        holes.clear();
        return;
      }
      std::size_t end = out_n;
      std::size_t shift = add;
      for (std::size_t i = holes.size(); i-- > 0;) {
        const Hole& h = holes[i];
        std::memmove(out.data() + h.at + shift, out.data() + h.at, end - h.at);
        shift -= h.n;
        std::memcpy(out.data() + h.at + shift, h.kept.data(), h.n);
        end = h.at;
      }
      out_n += add;
      checked = out_n;
    }
    holes.clear();
  }
  // A line end that waits: what it keeps if kept, held until then.
  [[gnu::noinline]] void add_hole() {
    Hole h{out_n, 0, {}};
    if (verdict.end == LineReader::End::hard_break) {
      h.n = 2;
      h.kept[0] = h.kept[1] = ' ';
    } else {
      held.for_each([&](char c, std::uint64_t n) {
        for (; n != 0 && h.n < h.kept.size(); --n) h.kept[h.n++] = c;
      });
      while (h.n != 0 && h.kept[h.n - 1] == '\r') --h.n;
    }
    if (holes.size() == kMaxHoles) {  // this one too is kept
      reader->give_up();
      take_settled();
      put_span(reinterpret_cast<const unsigned char*>(h.kept.data()), h.n);
      return;
    }
    if (holes.capacity() == 0) holes.reserve(kMaxHoles);
    holes.push_back(h);
  }
  void put(char c) {
    if (in_tail) {
      tail.add(c);
      return;
    }
    if (end_waits || blank_before_cr) before_write(c == '\r');
    ends_open = c != '\n';
    if (out_n == out.size()) flush();
    out[out_n++] = c;
  }
  void put_span(const unsigned char* p, std::size_t n) {
    if (n == 0) return;
    if (end_waits || blank_before_cr) before_write(false);  // a span holds no CR
    ends_open = p[n - 1] != '\n';
    while (n != 0) {
      if (out_n == out.size()) flush();
      std::size_t k = std::min(n, out.size() - out_n);
      std::memcpy(out.data() + out_n, p, k);
      out_n += k;
      p += k;
      n -= k;
    }
  }
  void put_n(char c, std::uint64_t n) {
    if (n == 0) return;
    if (in_tail) {
      tail.add(c, n);
      return;
    }
    if (end_waits || blank_before_cr) before_write(c == '\r');
    ends_open = c != '\n';
    if (n <= 8 && out.size() - out_n >= 8) {  // most: one store of 8 bytes
      std::memset(out.data() + out_n, c, 8);
      out_n += static_cast<std::size_t>(n);
      return;
    }
    while (n != 0) {
      if (out_n == out.size()) flush();
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, out.size() - out_n));
      std::fill_n(out.data() + out_n, k, c);
      out_n += k;
      n -= k;
    }
  }

  // The column a TAB at `col` moves to; 0 past the last listed stop. A stop
  // past kLastStop counts as none, so that a column (at most kLastStop and
  // the bytes of a line) never wraps.
  static constexpr std::uint64_t kLastStop = std::uint64_t{1} << 62;
  std::uint64_t tab_target(std::uint64_t col) const {
    const std::vector<std::uint64_t>& c = rules.stops.columns;
    if (c.empty()) {
      std::uint64_t step = rules.stops.interval - (col - 1) % rules.stops.interval;
      return col < kLastStop && step <= kLastStop - col ? col + step : 0;
    }
    auto it = std::upper_bound(c.begin(), c.end(), col);
    return it == c.end() || *it > kLastStop ? 0 : *it;
  }

  static bool folds_in(Place place) {
    return place == Place::code || place == Place::comment ||
           (kFoldLiterals && place == Place::literal);
  }

  // n blanks, or a TAB.
  void add_to_run(unsigned char c, bool folds, std::uint64_t n = 1) {
    in_run = true;
    if (!seg_open) {
      seg_open = true;
      seg_exact = !(refold && folds && (in_indentation || !rules.indent_only));
      seg_start = seg_end = column;
    }
    trailing_blanks = c == ' ' ? trailing_blanks + n : 0;
    // With indent_only nothing after the indentation folds before the next
    // LF, where the column starts again: it is not kept there.
    if (!refold || (rules.indent_only && !in_indentation)) {
      held.add(static_cast<char>(c), n);
      return;
    }
    if (c == ' ') {
      column += n;
      if (seg_exact) {
        held.add(' ', n);
      } else {
        seg_end = column;
      }
      return;
    }
    std::uint64_t next = tab_target(column);
    if (!seg_exact) {
      if (next != 0) {
        seg_end = column = next;
        return;
      }
      hold_fold_part();  // a TAB past the last listed stop
    }
    held.add(static_cast<char>(c));
    column = next != 0 ? next : column + 1;
  }

  // The open segment's part that folds, as written: TABs and blanks.
  template <class Put>
  void fold_part(Put&& put) const {
    if (rules.mode == Mode::expand) {
      put(' ', seg_end - seg_start);
      return;
    }
    std::uint64_t col = seg_start;
    for (std::uint64_t stop; (stop = tab_target(col)) != 0 && stop <= seg_end; col = stop) {
      put(stop - col > 1 ? '\t' : ' ', 1);
    }
    put(' ', seg_end - col);
  }
  void hold_fold_part() {
    fold_part([&](char c, std::uint64_t n) { held.add(c, n); });
    seg_exact = true;
  }

  // A CR in a run closes its open segment.
  void add_cr_to_run() {
    if (seg_open && !seg_exact) hold_fold_part();
    in_run = true;
    seg_open = false;
    held.add('\r');
    ++crs;
    if (keep_after_cr) run_splice_cr = true;
  }

  // The run is followed by text: it folds, expands or stays as it came.
  void emit_run() {
    if (!held.empty()) held.for_each([&](char c, std::uint64_t n) { put_n(c, n); });
    if (seg_open && !seg_exact) fold_part([&](char c, std::uint64_t n) { put_n(c, n); });
    drop_run();
  }
  void drop_run() {
    held.clear();
    in_run = seg_open = run_splice_cr = run_after_splice = run_cut = end_cut = false;
    crs = trailing_blanks = 0;
  }
  // The run ends at a line end or at the end of the file: its blanks and
  // TABs go (unless trim is off or they follow the CR of a line splice), its
  // CRs stay, and a Markdown hard line break keeps two blanks. Writes all but
  // the CRs that end what stays, which it returns, for line_end().
  std::uint64_t close_run(bool at_line_end) {
    splice_before = run_splice_cr;
    if (!in_run) return 0;
    if (rules.trim && !run_cut && at_line_end && keep_after_cr && seg_open &&
        rules.line_ends == LineEnds::crlf) {
      // The CR that line_end() adds keeps the splice from the LF: the
      // blanks between go after all.
      put_n('\r', crs);
      drop_run();
      return 0;
    }
    if (!rules.trim || run_cut || (at_line_end && keep_after_cr && seg_open)) {
      std::uint64_t n = seg_open ? 0 : held.take_last('\r');
      emit_run();
      return n;
    }
    if (reader) {
      if (verdict.end == LineReader::End::keep && !verdict.waits) {
        std::uint64_t n = seg_open ? 0 : held.take_last('\r');
        emit_run();
        return n;
      }
      if (verdict.waits) {
        add_hole();
      } else if (verdict.end == LineReader::End::hard_break) {
        put_n(' ', 2);
      }
    }
    std::uint64_t n = crs;
    blank_before_cr = run_after_splice && n != 0;
    drop_run();
    return n;
  }
  // A line end after `crs_before` CRs (as they stay), as it came or added
  // at the end of the file, converted to the rules' kind.
  void line_end(std::uint64_t crs_before, bool added, bool as_it_came = false) {
    if (!added && !kind_known) {
      kind_known = true;
      file_crlf = crs_before != 0;
    }
    LineEnds kind = as_it_came ? LineEnds::keep : rules.line_ends;
    if (added && kind == LineEnds::keep && file_crlf) kind = LineEnds::crlf;
    std::uint64_t crs = crs_before;
    // To LF: the CRs go, but where a CR that ended a line splice has others
    // after it (the line end after the splice would go with them).
    if (kind == LineEnds::lf && !(lexing && splice_before && crs_before > 1)) crs = 0;
    if (kind == LineEnds::crlf && crs_before == 0) crs = 1;
    if (lexing && !added && crs != crs_before &&
        (crs_before == 0 ? in_lex.lf_ended_splice() : crs_before == 1 && splice_before)) {
      end_waits = true;
      waiting_seen = waiting_cr_in = false;
      ends_open = false;
      waiting_crs = crs;
      waiting_crs_before_cr = crs_before;
      return;
    }
    put_n('\r', crs);
    put('\n');
  }
  // What waits for the next byte written (a CR or not): a line end, then a
  // blank between a splice's LF and that CR.
  void before_write(bool cr_next) {
    if (end_waits) settle_end(cr_next);
    if (blank_before_cr) {
      blank_before_cr = false;
      if (cr_next) put(' ');
    }
  }
  // The line end that waits, once the next byte written is known (a CR or
  // not; at the end of the file, none). Written before the blank lines
  // that a tail may hold.
  void settle_end(bool cr_next) {
    end_waits = false;
    bool tail_was = in_tail;
    in_tail = false;
    put_n('\r', cr_next && waiting_cr_in ? waiting_crs_before_cr : waiting_crs);
    put('\n');
    in_tail = tail_was;
  }
  void leave_tail() {
    in_tail = false;
    tail.for_each([&](char c, std::uint64_t n) { put_n(c, n); });
    tail.clear();
  }
  // Before a byte of text: the blank lines held and the run come out.
  void before_text() {
    if (in_tail) leave_tail();
    if (in_run) emit_run();
    keep_after_cr = after_splice_lf = false;
  }

  // The loop. Where the lexer skips ahead, every byte is in code and the
  // bytes are taken without it.
  void run(const unsigned char* p, const unsigned char* end) {
    if (!lexing) {
      if (reader) {
        while (p != end) p = next<false, true>(p, end);
      } else {
        while (p != end) p = next<false>(p, end);
      }
      return;
    }
    while (p != end) {
      const unsigned char* skipped = in_lex.skip(p, end);
      if (skipped == p) {
        p = next<true>(p, end);
        continue;
      }
      while (p != skipped) p = next<false>(p, skipped);
    }
  }

  // Plain bytes (all but blank, TAB, CR and LF) in a span, then blanks in a
  // row or one other byte; lexed or (all in code) not, and read by the
  // language's reader or not. Returns where it stopped.
  template <bool kLex, bool kRead = false>
  const unsigned char* next(const unsigned char* p, const unsigned char* end) {
    if (end_waits && !waiting_seen) {
      waiting_seen = true;
      waiting_cr_in = *p == '\r';
    }
    // A single blank before a plain byte is written as it is in every mode
    // (unless it ends a held run), so the span takes it too.
    const unsigned char* q = in_run && !Lexer::plain(*p) ? p : Lexer::span_end(p, end);
    if (q != p) {
      before_text();
      in_indentation = false;
      std::size_t n = static_cast<std::size_t>(q - p);
      if (kLex) n = in_lex.span(p, n);  // fewer where the lexer may skip ahead
      put_span(p, n);
      if (kRead) {
        if (reader_crs != 0) feed_reader_crs();
        reader->text(p, n);
        reader_cr_last = reader_line_start = false;
        take_settled();
      }
      if (n != 0) {
        backslash_last = p[n - 1] == '\\';
        splice_cr_last = false;
      }
      column += n;
      line_has_text = true;
      if (p + n != q) return p + n;
      p = q;
      if (p == end) return p;
    }
    if (*p == ' ') {  // blanks in a row, together
      q = Lexer::blanks_end(p + 1, end);
      if (kRead) {
        if (reader_crs != 0) feed_reader_crs();
        reader->blanks(static_cast<std::size_t>(q - p));
        reader_cr_last = reader_line_start = false;
        take_settled();
      }
      add_blanks<kLex>(static_cast<std::size_t>(q - p));
      return q;
    }
    if (kRead) reader_byte(*p);
    step<kLex>(*p);
    return p + 1;
  }

  // A byte for the language's reader other than text in a span and blanks;
  // at a line end, its answer for the run before. The reader reads the line
  // ends as they are written: with LineEnds::lf without the CRs right
  // before an LF (they wait to see what follows), with LineEnds::crlf with
  // a CR before every LF, so that the output reads as the input did.
  void reader_byte(unsigned char c) {
    if (c == '\r' && rules.line_ends == LineEnds::lf) {
      ++reader_crs;
      return;
    }
    if (c == '\n') {
      reader_crs = 0;
      if (rules.line_ends == LineEnds::crlf && !reader_cr_last) reader->cr();
      verdict = reader->line_end();
    } else {
      if (reader_crs != 0) feed_reader_crs();
      if (c == '\t') {
        reader->tab();
      } else if (c == '\r') {
        reader->cr();
      } else {
        reader->text(&c, 1);
      }
    }
    reader_cr_last = c == '\r';
    reader_line_start = c == '\n';
    take_settled();
  }
  void feed_reader_crs() {
    for (; reader_crs != 0; --reader_crs) reader->cr();
    reader_cr_last = true;
  }

  // Where a language's reader stands, for a fold or expand: in a literal or
  // in code.
  Place reader_place() const {
    return refold && reader && reader->in_literal() ? Place::literal : Place::code;
  }

  template <bool kLex>
  void add_blanks(std::size_t n) {
    if (!in_run) note_run_start<kLex>();
    Place place = kLex ? in_lex.blanks(n) : reader_place();
    if (place == Place::raw) {
      before_text();
      backslash_last = splice_cr_last = false;
      put_n(' ', n);
      column += n;
      line_has_text = true;
      return;
    }
    add_to_run(' ', folds_in(place), n);
  }

  template <bool kLex>
  void note_run_start() {
    if (!lexing || rules.final_newline == FinalNewline::keep) return;
    run_open_at_end = !kLex;
    if (kLex) run_open = in_lex.open_at_end();
  }

  template <bool kLex>
  void step(unsigned char c) {
    if (!in_run) note_run_start<kLex>();
    Place place = kLex ? in_lex.step(c) : Place::code;
    switch (c) {
      case ' ':
      case '\t':
        if (!kLex) place = reader_place();
        if (place == Place::raw) break;
        add_to_run(c, folds_in(place));
        return;
      case '\r':
        column = 1;
        in_indentation = false;
        if (place == Place::raw) {
          if (in_run) emit_run();  // the lexer lost its readings at this byte
          keep_after_cr = false;
          put('\r');
          return;
        }
        if (after_splice_lf && in_run) run_after_splice = true;
        after_splice_lf = false;
        keep_after_cr = kLex && in_lex.cr_ended_splice();
        splice_cr_last = splice_cr_last || keep_after_cr;
        if (in_run || hold_crs) {
          if (kLex && in_lex.cut_literal()) run_cut = run_cut || in_run;
          if (kLex && in_lex.cut_after_splice()) end_cut = true;
          add_cr_to_run();
        } else {
          put('\r');
        }
        return;
      case '\n':
        column = 1;
        in_indentation = true;
        if (place == Place::raw) {
          if (in_run) emit_run();  // the lexer lost its readings at this byte
          keep_after_cr = false;
          put('\n');
          line_has_text = false;
          return;
        }
        if (kLex && in_run && in_lex.cut_literal()) run_cut = true;
        {
          // A CR before it cut a literal just after a splice (end_cut): the line
          // end stays as it came, even where the lexer took this LF unstepped.
          bool cut = end_cut || (kLex && in_lex.cut_after_splice());
          line_end(close_run(true), false, cut);
        }
        keep_after_cr = false;
        after_splice_lf = kLex && in_lex.lf_ended_splice() && rules.line_ends != LineEnds::crlf;
        {
          bool text_line = line_has_text || line_continues;
          // After a backslash, or ??/ in a reading with trigraphs.
          line_continues =
              lexing && (backslash_last || splice_cr_last || (kLex && in_lex.lf_ended_splice()));
          if (rules.final_newline == FinalNewline::exact && text_line && !line_continues) {
            in_tail = true;
          }
        }
        backslash_last = splice_cr_last = false;
        line_has_text = false;
        return;
      default:
        break;
    }
    before_text();
    in_indentation = false;
    put(static_cast<char>(c));
    line_has_text = true;
    backslash_last = c == '\\';
    splice_cr_last = false;
    if (refold) {
      std::uint64_t next = c == '\t' ? tab_target(column) : 0;
      column = next != 0 ? next : column + 1;
    }
  }

  void finish() {
    if (reader) {
      // A line end added after the last line: it is read as it is
      // written (the CRs before it go with LineEnds::lf, one comes with
      // crlf), and then an empty last line. What waits is settled by the end.
      bool adds =
          rules.final_newline != FinalNewline::keep && (reader_crs != 0 || !reader_line_start);
      if (adds && rules.line_ends == LineEnds::lf) reader_crs = 0;
      if (reader_crs != 0) feed_reader_crs();
      if (adds) {
        if (rules.line_ends == LineEnds::crlf && !reader_cr_last) reader->cr();
        LineReader::Verdict last = reader->line_end();
        reader->finish();
        bool kept = reader->settled() && reader->take_settled();
        settle_holes(kept);
        LineReader::End end = last.waits && !kept ? LineReader::End::trim : last.end;
        verdict = {end == LineReader::End::hard_break ? LineReader::End::trim : end, false};
      } else {
        verdict = {reader->finish(), false};
        take_settled();
      }
    }
    if (run_open_at_end) run_open = in_lex.open_at_end();
    // A literal that the end cuts keeps its blanks, and the end stays.
    bool cut_at_end = lexing && in_run && in_lex.literal_open();
    if (cut_at_end) run_cut = true;
    bool open_end = lexing && (backslash_last || in_lex.splice_open() || cut_at_end ||
                               (in_run && rules.trim ? run_open : in_lex.open_at_end()));
    // A reader's end inside a literal (a YAML |+ scalar, a heredoc without its
    // delimiter) stays as it is too.
    if (reader && verdict.end == LineReader::End::keep) open_end = true;
    if (rules.final_newline == FinalNewline::keep || open_end) {
      if (in_tail) leave_tail();
      put_n('\r', close_run(false));
    } else if (in_tail) {  // blank lines at the end
      drop_run();
      tail.clear();
      in_tail = false;
    } else {
      std::uint64_t crs_before = close_run(false);
      if (ends_open || crs_before != 0) line_end(crs_before, true);
    }
    if (end_waits) settle_end(false);
    flush();
    if (checking && !fault && !pending.empty()) {
      fault = LiteralFault{pending.front().line, pending.front().column};
    }
  }
};

Tidier::Tidier(const Rules& rules, Lexing lexing)
    : state_(std::make_unique<State>(rules, lexing == Lexing::skip_ahead)) {}
Tidier::~Tidier() = default;

void Tidier::feed(std::string_view piece, Sink& out) {
  State& s = *state_;
  s.sink = &out;
  // In slices, each lexed again before the next, to keep the self-check's
  // queue short.
  constexpr std::size_t kSlice = 4096;
  std::array<unsigned char, kSlice> stripped;
  for (std::size_t pos = 0; pos < piece.size(); pos += kSlice) {
    std::size_t n = std::min(kSlice, piece.size() - pos);
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data() + pos);
    if (s.rules.strip_bit7) {
      for (std::size_t i = 0; i != n; ++i) stripped[i] = p[i] & 0x7F;
      p = stripped.data();
    }
    s.run(p, p + n);
    s.check_output();
  }
  s.flush(false);
}

void Tidier::finish(Sink& out) {
  state_->sink = &out;
  state_->finish();
}

const LiteralFault* Tidier::literal_fault() const {
  return state_->fault ? &*state_->fault : nullptr;
}

int Tidier::spill_error() const {
  return state_->held.error() != 0 ? state_->held.error() : state_->tail.error();
}

std::uint64_t Tidier::unread_from() const {
  return state_->reader ? state_->reader->lost_from() : 0;
}

std::size_t Tidier::held_memory() const {
  return state_->held.memory() + state_->tail.memory();
}

}  // namespace blanktidy
