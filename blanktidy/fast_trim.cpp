#include "blanktidy/fast_trim.h"

#include <algorithm>
#include <cstring>

namespace blanktidy {

bool plain_trim(const Rules& rules) {
  return rules.mode == Mode::trim && !rules.strip_bit7 && rules.language != Language::markdown;
}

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
  if (pending_size_ != 0) out.write(pending_, pending_size_);
  pending_ = nullptr;
  pending_size_ = 0;
}

void FastTrim::emit_held(Sink& out) {
  flush(out);
  if (run_size_ != 0) reread_(run_at_, run_size_, out);
  run_size_ = 0;
  run_crs_ = 0;
}

void FastTrim::emit_crs(std::uint64_t n, Sink& out) {
  static constexpr char crs[64] = {'\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                                   '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r'};
  if (n != 0) flush(out);
  for (; n != 0;) {
    std::size_t k = n < sizeof crs ? static_cast<std::size_t>(n) : sizeof crs;
    out.write(crs, k);
    n -= k;
  }
}

void FastTrim::feed(std::string_view piece, Sink& out) {
  const char* data = piece.data();
  std::size_t n = piece.size();
  std::size_t pos = 0;
  while (pos < n) {
    const char* lf = static_cast<const char*>(std::memchr(data + pos, '\n', n - pos));
    std::size_t end = lf != nullptr ? static_cast<std::size_t>(lf - data) : n;
    // The line's bytes in this piece: text, then blanks, TABs and CRs.
    std::size_t text = end;
    while (text > pos && trailing(data[text - 1])) --text;
    if (text > pos) {
      if (run_size_ != 0) emit_held(out);
      emit(data + pos, text - pos, out);
    }
    std::uint64_t crs = static_cast<std::uint64_t>(std::count(data + text, data + end, '\r'));
    if (lf != nullptr) {
      // A line end: of the blanks, TABs and CRs before it only the CRs stay
      // (in place, when they are all there is, as in CR LF).
      if (run_size_ == 0 && crs == end - text) {
        emit(data + text, end - text, out);
      } else {
        emit_crs(run_crs_ + crs, out);
      }
      run_size_ = 0;
      run_crs_ = 0;
      emit(lf, 1, out);
      pos = end + 1;
    } else {
      // The piece ends inside a line: hold its blanks, TABs and CRs.
      if (run_size_ == 0) run_at_ = offset_ + text;
      run_size_ += end - text;
      run_crs_ += crs;
      pos = n;
    }
  }
  flush(out);
  offset_ += n;
}

void FastTrim::finish(Sink& out) {
  // At the end of the input too, only the CRs stay.
  emit_crs(run_crs_, out);
  run_size_ = 0;
  run_crs_ = 0;
}

bool LexerNeeded::feed(std::string_view piece) {
  if (found_ || piece.empty()) return found_;
  const char* data = piece.data();
  const char* end = data + piece.size();
  auto next = [&](const char* from, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
  };
  // After a backslash (or ??/): blanks, TABs, form feeds and vertical tabs,
  // then a CR ends a line splice. True when it does; at the end of the
  // piece, the next one looks on.
  auto splice_cr = [&](const char* p) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\f' || *p == '\v')) ++p;
    if (p == end) after_backslash_ = true;
    return p < end && *p == '\r';
  };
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
