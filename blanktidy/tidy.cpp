#include "blanktidy/tidy.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <utility>

#include "blanktidy/lex.h"

namespace blanktidy {

Language language_for(std::string_view file_name) {
  std::string_view base = file_name.substr(file_name.find_last_of('/') + 1);
  std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Language::other;
  std::string_view ext = base.substr(dot + 1);
  static constexpr std::string_view c_family[] = {"c",   "h",   "cc",  "cp",  "cpp", "cxx",
                                                  "c++", "C",   "hh",  "hpp", "hxx", "h++",
                                                  "inl", "ipp", "tpp", "tcc"};
  for (std::string_view e : c_family) {
    if (ext == e) return Language::c_family;
  }
  if (ext == "md" || ext == "markdown") return Language::markdown;
  return Language::other;
}

namespace {

#ifdef BLANKTIDY_TEST_FOLD_LITERALS
// A deliberately broken rule, for the test of the self-check: blanks in
// string and character literals fold too.
constexpr bool kFoldLiterals = true;
#else
constexpr bool kFoldLiterals = false;
#endif

// Held whitespace as (byte, count) pairs: one pair for a stretch of one
// byte, one more for each change between blank, TAB and CR.
class ExactRun {
 public:
  using Parts = std::vector<std::pair<char, std::uint64_t>>;
  void add(char c, std::uint64_t n = 1) {
    if (parts_.empty() || parts_.back().first != c) {
      parts_.emplace_back(c, n);
    } else {
      parts_.back().second += n;
    }
  }
  void insert(std::size_t at, const Parts& parts) {
    parts_.insert(parts_.begin() + static_cast<std::ptrdiff_t>(at), parts.begin(), parts.end());
  }
  void clear() { parts_.clear(); }
  const Parts& parts() const { return parts_; }

 private:
  Parts parts_;
};

}  // namespace

struct Tidier::State {
  explicit State(const Rules& r)
      : rules(r),
        lexing(r.language == Language::c_family),
        refold(lexing && r.mode != Mode::trim),
        markdown(r.language == Language::markdown),
        in_lex(&State::input_literal, this),
        out_lex(&State::output_literal, this) {
    std::vector<std::uint64_t>& c = rules.stops.columns;
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    if (rules.stops.interval == 0) rules.stops.interval = 1;
  }

  Rules rules;
  bool lexing;    // C and C++: literals are followed
  bool refold;    // and their whitespace outside literals is folded or expanded
  bool markdown;  // hard line breaks

  // Output, written to the sink when full and at the end of each call. The
  // bytes from `checked` on have not been lexed again yet.
  Sink* sink = nullptr;
  std::array<char, 1 << 16> out{};
  std::size_t out_n = 0;
  std::size_t checked = 0;

  // The column of the next input byte (kept when refolding).
  std::uint64_t column = 1;

  // The held run of blanks, TABs and CRs, in segments that CRs end. The
  // open segment (after the last CR) has a part that folds (or expands),
  // from seg_start to seg_end, then what is held exactly from seg_tail on
  // in `held`: all of a segment that does not fold, or what follows a TAB
  // past the last listed stop. Before seg_tail, `held` has the segments
  // already closed, as they are written.
  bool in_run = false;
  bool seg_open = false;
  bool seg_folds = false;
  std::uint64_t seg_start = 0;
  std::uint64_t seg_end = 0;
  std::size_t seg_tail = 0;
  std::uint64_t crs = 0;              // CRs in the run
  std::uint64_t trailing_blanks = 0;  // blanks that end the run (CRs aside)
  ExactRun held;
  ExactRun scratch;            // a segment as written, when a CR closes it
  bool line_has_text = false;  // a byte other than blank, TAB and CR since the last LF
  // The last CR ended a line splice: an LF after it would join the splice
  // once the blanks between went, so they stay.
  bool keep_after_cr = false;

  // The self-check: the input's literals wait here until the same literals
  // come out of the output lexed again. The lexers are at most one slice
  // of input apart, so the queue stays short.
  Lexer in_lex;
  Lexer out_lex;
  std::deque<Literal> pending;
  std::optional<LiteralFault> fault;

  static void input_literal(void* self, const Literal& l) {
    State& s = *static_cast<State*>(self);
    if (s.refold && !s.fault) s.pending.push_back(l);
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
    if (refold)
      out_lex.feed(reinterpret_cast<const unsigned char*>(out.data()) + checked, out_n - checked);
    checked = out_n;
  }
  void flush() {
    check_output();
    if (out_n != 0) sink->write(out.data(), out_n);
    out_n = 0;
    checked = 0;
  }
  void put(char c) {
    if (out_n == out.size()) flush();
    out[out_n++] = c;
  }
  void put_span(const unsigned char* p, std::size_t n) {
    while (n != 0) {
      if (out_n == out.size()) flush();
      std::size_t k = std::min(n, out.size() - out_n);
      std::copy_n(p, k, out.data() + out_n);
      out_n += k;
      p += k;
      n -= k;
    }
  }
  void put_n(char c, std::uint64_t n) {
    while (n != 0) {
      if (out_n == out.size()) flush();
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, out.size() - out_n));
      std::fill_n(out.data() + out_n, k, c);
      out_n += k;
      n -= k;
    }
  }

  // The column a TAB at `col` moves to; 0 past the last listed stop.
  std::uint64_t tab_target(std::uint64_t col) const {
    const std::vector<std::uint64_t>& c = rules.stops.columns;
    if (c.empty()) {
      std::uint64_t step = rules.stops.interval - (col - 1) % rules.stops.interval;
      return step <= UINT64_MAX - col ? col + step : 0;
    }
    auto it = std::upper_bound(c.begin(), c.end(), col);
    return it == c.end() ? 0 : *it;
  }

  void add_to_run(unsigned char c, bool folds) {
    in_run = true;
    if (!seg_open) {
      seg_open = true;
      seg_folds = folds;
      seg_start = seg_end = column;
      seg_tail = held.parts().size();
    }
    trailing_blanks = c == ' ' ? trailing_blanks + 1 : 0;
    if (!refold) {
      held.add(static_cast<char>(c));
      return;
    }
    std::uint64_t next = c == ' ' ? column + 1 : tab_target(column);
    if (seg_folds && held.parts().size() == seg_tail && next != 0) {
      seg_end = column = next;
      return;
    }
    held.add(static_cast<char>(c));
    column = next != 0 ? next : column + 1;
  }

  // The open segment's part that folds, as written: TABs and blanks.
  template <class Put>
  void fold_part(Put&& put) const {
    if (rules.mode == Mode::expand) {
      put(' ', seg_end - seg_start);
    } else if (refold) {
      std::uint64_t col = seg_start;
      for (std::uint64_t stop; (stop = tab_target(col)) != 0 && stop <= seg_end; col = stop) {
        put(stop - col > 1 ? '\t' : ' ', 1);
      }
      put(' ', seg_end - col);
    }
  }

  // A CR in a run: the open segment is closed as it will be written.
  void add_cr_to_run() {
    if (seg_open) {
      scratch.clear();
      fold_part([&](char c, std::uint64_t n) {
        if (n != 0) scratch.add(c, n);
      });
      held.insert(seg_tail, scratch.parts());
      seg_open = false;
    }
    held.add('\r');
    ++crs;
  }

  // The run is followed by text: it folds, expands or stays as it came.
  void emit_run() {
    const ExactRun::Parts& parts = held.parts();
    std::size_t tail = seg_open ? seg_tail : parts.size();
    for (std::size_t i = 0; i != tail; ++i) put_n(parts[i].first, parts[i].second);
    if (seg_open) fold_part([&](char c, std::uint64_t n) { put_n(c, n); });
    for (std::size_t i = tail; i != parts.size(); ++i) put_n(parts[i].first, parts[i].second);
    drop_run();
  }
  void drop_run() {
    held.clear();
    in_run = seg_open = false;
    crs = trailing_blanks = 0;
  }
  // The run ends at a line end or at the end of the file: its blanks and
  // TABs go, its CRs stay, and a Markdown hard line break keeps two blanks.
  void end_run(bool at_line_end) {
    if (at_line_end && markdown && line_has_text && trailing_blanks >= 2) put_n(' ', 2);
    put_n('\r', crs);
    drop_run();
  }

  // The loop: plain bytes (all but blank, TAB, CR and LF) in spans, the
  // others one by one.
  void run(const unsigned char* p, const unsigned char* end) {
    while (p != end) {
      // A single blank before a plain byte is written as it is in every mode
      // (unless it ends a held run), so the span takes it too.
      const unsigned char* q = in_run && !Lexer::plain(*p) ? p : Lexer::span_end(p, end);
      if (q != p) {
        if (in_run) emit_run();
        keep_after_cr = false;
        std::size_t n = static_cast<std::size_t>(q - p);
        if (lexing) in_lex.span(p, n);
        put_span(p, n);
        column += n;
        line_has_text = true;
        p = q;
        if (p == end) return;
      }
      step(*p++);
    }
  }

  void step(unsigned char c) {
    Place place = lexing ? in_lex.step(c) : Place::code;
    switch (c) {
      case ' ':
      case '\t':
        if (place == Place::raw) break;
        add_to_run(c, place == Place::code || place == Place::comment ||
                          (kFoldLiterals && place == Place::literal));
        return;
      case '\r':
        column = 1;
        keep_after_cr = lexing && in_lex.cr_ended_splice();
        if (in_run) {
          add_cr_to_run();
        } else {
          put('\r');
        }
        return;
      case '\n':
        if (in_run && keep_after_cr) {
          emit_run();
        } else if (in_run) {
          end_run(true);
        }
        keep_after_cr = false;
        put('\n');
        line_has_text = false;
        column = 1;
        return;
      default:
        break;
    }
    if (in_run) emit_run();
    keep_after_cr = false;
    put(static_cast<char>(c));
    line_has_text = true;
    if (refold) {
      std::uint64_t next = c == '\t' ? tab_target(column) : 0;
      column = next != 0 ? next : column + 1;
    }
  }

  void finish() {
    if (in_run) end_run(false);
    flush();
    if (refold && !fault && !pending.empty()) {
      fault = LiteralFault{pending.front().line, pending.front().column};
    }
  }
};

Tidier::Tidier(const Rules& rules) : state_(std::make_unique<State>(rules)) {}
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
  s.flush();
}

void Tidier::finish(Sink& out) {
  state_->sink = &out;
  state_->finish();
}

const LiteralFault* Tidier::literal_fault() const {
  return state_->fault ? &*state_->fault : nullptr;
}

}  // namespace blanktidy
