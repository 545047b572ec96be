#include "blanktidy/fast_trim.h"

#include <algorithm>
#include <cstring>

namespace blanktidy {

void FastTrim::emit(const char* data, std::size_t n, Sink& out) {
  if (n == 0) return;
  if (pending_ != nullptr && pending_ + pending_size_ == data) {
    pending_size_ += n;
    return;
  }
  flush(out);
  pending_ = data;
  pending_size_ = n;
}

void FastTrim::flush(Sink& out) {
  if (pending_size_ != 0) {
    out.write(pending_, pending_size_);
    ends_open_ = pending_[pending_size_ - 1] != '\n';
  }
  pending_ = nullptr;
  pending_size_ = 0;
}

void FastTrim::emit_held(Sink& out) {
  flush(out);
  if (run_size_ != 0) {
    reread_(run_at_, run_size_, out);
    ends_open_ = true;
  }
  run_size_ = 0;
  run_crs_ = 0;
  run_trailing_crs_ = 0;
}

void FastTrim::emit_crs(std::uint64_t n, Sink& out) {
  static constexpr char crs[64] = {'\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r'};
  if (n != 0) {
    flush(out);
    ends_open_ = true;
  }
  for (; n != 0;) {
    std::size_t k = n < sizeof crs ? static_cast<std::size_t>(n) : sizeof crs;
    out.write(crs, k);
    n -= k;
  }
}

void FastTrim::line_end(const char* lf, std::uint64_t crs, std::size_t in_place, LineEnds kind,
                        Sink& out) {
  if (kind == LineEnds::lf) crs = 0;
  if (kind == LineEnds::crlf && crs == 0) crs = 1;
  if (crs <= in_place) {
    emit(lf - crs, static_cast<std::size_t>(crs) + 1, out);
  } else {
    emit_crs(crs, out);
    emit(lf, 1, out);
  }
}

// Blank lines, as the trim (or not) and the line ends make them.
void FastTrim::blank_lines(const char* p, std::size_t n, Sink& out) {
  const char* end = p + n;
  while (p != end) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* e = lf != nullptr ? lf : end;
    std::size_t last = 0;  // CRs that end the line here
    while (p + last != e && e[-1 - static_cast<std::ptrdiff_t>(last)] == '\r') ++last;
    if (trim_) {
      tail_crs_ += static_cast<std::uint64_t>(std::count(p, e, '\r'));
    } else {
      if (p + last != e) {
        emit_crs(tail_crs_, out);
        tail_crs_ = 0;
        emit(p, static_cast<std::size_t>(e - p) - last, out);
      }
      tail_crs_ += last;
    }
    if (lf == nullptr) return;
    line_end(lf, tail_crs_, last, line_ends_, out);
    tail_crs_ = 0;
    p = lf + 1;
  }
}

void FastTrim::emit_tail(const char* data, Sink& out) {
  in_tail_ = false;
  std::uint64_t n = line_at_ - tail_at_;
  if (n == 0) return;
  tail_crs_ = 0;
  if (tail_at_ >= offset_) {
    blank_lines(data + (tail_at_ - offset_), static_cast<std::size_t>(n), out);
    return;
  }
  // Read again in blocks, each written before the next comes.
  class Blank final : public Sink {
   public:
    Blank(FastTrim& f, Sink& out) : f_(f), out_(out) {}
    void write(const char* p, std::size_t k) override {
      f_.blank_lines(p, k, out_);
      f_.flush(out_);
    }

   private:
    FastTrim& f_;
    Sink& out_;
  } blank(*this, out);
  flush(out);
  reread_(tail_at_, n, blank);
}

void FastTrim::feed(std::string_view piece, Sink& out) {
  if (trim_ && line_ends_ == LineEnds::keep && final_newline_ == FinalNewline::keep) {
    lines<true>(piece.data(), piece.size(), out);
  } else {
    lines<false>(piece.data(), piece.size(), out);
  }
  flush(out);
  offset_ += piece.size();
}

// The lines of a piece; kTrim: plain trimming, without the other rules.
template <bool kTrim>
void FastTrim::lines(const char* data, std::size_t n, Sink& out) {
  const bool trim = kTrim || trim_;
  const LineEnds line_ends = kTrim ? LineEnds::keep : line_ends_;
  std::size_t pos = 0;
  while (pos < n) {
    const char* lf = static_cast<const char*>(std::memchr(data + pos, '\n', n - pos));
    std::size_t end = lf != nullptr ? static_cast<std::size_t>(lf - data) : n;
    // The line's bytes in this piece: text, then blanks, TABs and CRs, the
    // last `last` of them CRs.
    std::size_t text = end;
    while (text > pos && trailing(data[text - 1])) --text;
    std::size_t last = 0;
    while (last < end - text && data[end - 1 - last] == '\r') ++last;
    if (text > pos) {
      if (!kTrim && in_tail_) emit_tail(data, out);
      if (run_size_ != 0) emit_held(out);
      emit(data + pos, text - pos, out);
    }
    std::uint64_t crs = static_cast<std::uint64_t>(std::count(data + text, data + end, '\r'));
    bool only_crs = last == end - text;
    if (lf != nullptr) {
      // The CRs right before the line end: all of them after the trim, else
      // those that end the line.
      std::uint64_t before = trim ? run_crs_ + crs : only_crs ? run_trailing_crs_ + last : last;
      if (!kTrim && !kind_known_) {
        kind_known_ = true;
        file_crlf_ = before != 0;
      }
      if (kTrim || !in_tail_) {  // a blank line in the tail waits for text
        if (!trim && only_crs && run_size_ > run_trailing_crs_) {
          flush(out);
          reread_(run_at_, run_size_ - run_trailing_crs_, out);
          ends_open_ = true;
        } else if (!trim && !only_crs) {
          if (run_size_ != 0) emit_held(out);
          emit(data + text, end - text - last, out);
        }
        line_end(lf, before, last, line_ends, out);
        if (!kTrim && final_newline_ == FinalNewline::exact) {
          in_tail_ = true;
          tail_at_ = offset_ + end + 1;
        }
      }
      run_size_ = 0;
      run_crs_ = 0;
      run_trailing_crs_ = 0;
      line_at_ = offset_ + end + 1;
      pos = end + 1;
    } else {
      // The piece ends inside a line: hold its blanks, TABs and CRs.
      if (run_size_ == 0) run_at_ = offset_ + text;
      run_size_ += end - text;
      run_crs_ += crs;
      run_trailing_crs_ = only_crs ? run_trailing_crs_ + last : last;
      pos = n;
    }
  }
}

void FastTrim::finish(Sink& out) {
  // At the end of the input too, only the CRs stay (unless trim is off).
  std::uint64_t before = trim_ ? run_crs_ : run_trailing_crs_;
  if (!in_tail_) {  // no blank lines at the end to drop
    if (!trim_ && run_size_ > run_trailing_crs_) {
      reread_(run_at_, run_size_ - run_trailing_crs_, out);
      ends_open_ = true;
    }
    if (final_newline_ != FinalNewline::keep && (ends_open_ || before != 0)) {
      static constexpr char kLf = '\n';
      LineEnds kind = line_ends_ == LineEnds::keep && file_crlf_ ? LineEnds::crlf : line_ends_;
      line_end(&kLf, before, 0, kind, out);
    } else {
      emit_crs(before, out);
    }
  }
  flush(out);
  run_size_ = 0;
  run_crs_ = 0;
  run_trailing_crs_ = 0;
}

bool LexerNeeded::quote_line_cut(const char* data, const char* end) {
  auto next = [&](const char* from, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
  };
  auto trail = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const char* p = data;
  const char* quote[2] = {data, data};  // the next ' and ", searched from there
  for (;;) {
    // To the end of a line that holds a quote, and of each line it continues.
    while (quote_line_) {
      const char* lf = next(p, '\n');
      if (lf == nullptr) break;
      const char* t = lf;
      bool blanks = false;
      for (; t != data && trail(t[-1]); --t) blanks = blanks || blank(t[-1]);
      if (t == data) blanks = blanks || tail_blank_;  // a run from the last piece on
      if (blanks) return true;
      quote_line_ = t == data || t[-1] == '\\' || t[-1] == '/';
      p = lf + 1;
    }
    if (quote_line_) break;
    for (int i = 0; i != 2; ++i) {
      if (quote[i] != nullptr && quote[i] <= p) quote[i] = next(p, i == 0 ? '\'' : '"');
    }
    const char* q = quote[0] == nullptr   ? quote[1]
                    : quote[1] == nullptr ? quote[0]
                                          : std::min(quote[0], quote[1]);
    if (q == nullptr) break;
    quote_line_ = true;
    p = q + 1;
  }
  const char* t = end;
  bool blanks = false;
  for (; t != data && trail(t[-1]); --t) blanks = blanks || blank(t[-1]);
  tail_blank_ = blanks || (t == data && tail_blank_);
  return false;
}

bool LexerNeeded::trailing_blank(const char* data, const char* end) {
  // The last byte before a line end but CRs is a blank or TAB (a run of
  // blanks, TABs and CRs that holds one ends in one, CRs aside).
  auto blank_before = [&](const char* from, const char* at) {
    while (at != from && at[-1] == '\r') --at;
    return at == from ? tail_blank_ : at[-1] == ' ' || at[-1] == '\t';
  };
  for (const char* p = data;;) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) {
      tail_blank_ = blank_before(p, end);
      return false;
    }
    if (blank_before(p, lf)) return true;
    tail_blank_ = false;
    p = lf + 1;
  }
}

bool LexerNeeded::feed(std::string_view piece) {
  if (found_ || piece.empty()) return found_;
  const char* data = piece.data();
  const char* end = data + piece.size();
  if (read_) return found_ = trailing_blank(data, end);
  if (quote_line_cut(data, end)) return found_ = true;
  auto next = [&](const char* from, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
  };
  // After the LF of a line splice: blanks and TABs, then a CR (to Clang part
  // of the splice once nothing is between, to GCC a line end) or an LF
  // (which may cut a literal that the splice continued: it stays as it came).
  auto lf_then_cr = [&](const char* p) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) after_splice_lf_ = true;
    return p < end && (*p == '\r' || *p == '\n');
  };
  // After a backslash (or ??/): blanks, TABs, form feeds and vertical tabs,
  // then a CR ends a line splice, and so does an LF that a CR follows. True
  // when one does; at the end of the piece, the next one looks on.
  auto splice_cr = [&](const char* p) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\f' || *p == '\v')) ++p;
    if (p == end) {
      after_backslash_ = true;
      return false;
    }
    return *p == '\r' || (*p == '\n' && lf_then_cr(p + 1));
  };
  if (after_splice_lf_) {
    after_splice_lf_ = false;
    if (lf_then_cr(data)) return found_ = true;
    if (after_splice_lf_) return false;
  }
  // What the last piece ended in. R before a quote may open a raw string,
  // also across a line splice (a backslash, or ??/).
  auto raw = [](char c) { return c == '"' || c == '\\' || c == '?'; };
  if (after_r_ && raw(data[0])) return found_ = true;
  if (after_backslash_) {
    after_backslash_ = false;
    if (splice_cr(data)) return found_ = true;
    if (after_backslash_) {
      after_r_ = false;
      questions_ = 0;
      return false;
    }
  }
  if (questions_ == 2 && data[0] == '/' && splice_cr(data + 1)) return found_ = true;
  if (questions_ >= 1 && end - data >= 2 && data[0] == '?' && data[1] == '/' &&
      splice_cr(data + 2)) {
    return found_ = true;
  }
  for (const char* r = next(data, 'R'); r != nullptr; r = next(r + 1, 'R')) {
    if (r + 1 < end && raw(r[1])) return found_ = true;
  }
  after_r_ = end[-1] == 'R';
  for (const char* b = next(data, '\\'); b != nullptr; b = next(b + 1, '\\')) {
    if (splice_cr(b + 1)) return found_ = true;
    if (after_backslash_) break;
  }
  for (const char* q = next(data, '?'); q != nullptr; q = next(q + 1, '?')) {
    if (end - q >= 3 && q[1] == '?' && q[2] == '/' && splice_cr(q + 3)) return found_ = true;
  }
  if (end[-1] != '?') {
    questions_ = 0;
  } else if (end - data >= 2) {
    questions_ = end[-2] == '?' ? 2 : 1;
  } else {
    questions_ = questions_ >= 1 ? 2 : 1;
  }
  return false;
}

}  // namespace blanktidy
