#include "blanktidy/fast_trim.h"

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
  if (cr_held_) out.write("\r", 1);
  run_size_ = 0;
  cr_held_ = false;
}

void FastTrim::feed(std::string_view piece, Sink& out) {
  const char* data = piece.data();
  std::size_t n = piece.size();
  std::size_t pos = 0;
  // A CR held at the end of the last piece ends its line only before an LF.
  if (cr_held_ && n != 0) {
    if (data[0] == '\n') {
      run_size_ = 0;
      emit_held(out);
    } else {
      emit_held(out);
    }
  }
  while (pos < n) {
    const char* lf = static_cast<const char*>(std::memchr(data + pos, '\n', n - pos));
    std::size_t end = lf != nullptr ? static_cast<std::size_t>(lf - data) : n;
    // The line's bytes in this piece: text, then blanks and TABs, then
    // perhaps the CR of a line end.
    std::size_t body = end;
    bool cr = body > pos && data[body - 1] == '\r';
    if (cr) --body;
    std::size_t text = body;
    while (text > pos && blank(data[text - 1])) --text;
    if (text > pos) {
      if (run_size_ != 0) emit_held(out);
      emit(data + pos, text - pos, out);
    }
    if (lf != nullptr) {
      // A line end: the blanks and TABs before it go (held ones too).
      run_size_ = 0;
      if (cr) emit(data + body, 1, out);
      emit(lf, 1, out);
      pos = end + 1;
    } else {
      // The piece ends inside a line: hold its blanks and TABs (and a CR).
      if (run_size_ == 0) run_at_ = offset_ + text;
      run_size_ += body - text;
      cr_held_ = cr;
      pos = n;
    }
  }
  flush(out);
  offset_ += n;
}

void FastTrim::finish(Sink& out) {
  // Blanks and TABs at the end of the input go; before a last CR they stay.
  if (!cr_held_) run_size_ = 0;
  emit_held(out);
}

}  // namespace blanktidy
