/*
 * Runs a small state machine over Go source to tell whether a line end falls inside a literal.
 * Each input method feeds step() byte by byte, and line_end() and finish() read their verdict off
 * the state it leaves. The lost state is final: no transition leads out of it.
 */
#include "blanktidy/languages/go.h"

namespace blanktidy {

void GoReader::lose() {
  lost_at(line_);
  state_ = State::lost;
}

void GoReader::step(unsigned char c) {
  switch (state_) {
    case State::slash:
      if (c == '/') {
        state_ = State::line_comment;
        return;
      }
      if (c == '*') {
        state_ = State::block_comment;
        return;
      }
      // The / was a division, so this byte is read again as code: in a/'b' the quote still opens a
      // rune.
      state_ = State::code;
      [[fallthrough]];
    case State::code:
      if (c == '/') {
        state_ = State::slash;
      } else if (c == '"') {
        state_ = State::string;
      } else if (c == '\'') {
        state_ = State::rune;
      } else if (c == '`') {
        state_ = State::raw;
      }
      return;
    case State::line_comment:
      if (c == '\n') state_ = State::code;
      return;
    case State::block_star:
      if (c == '/') {
        state_ = State::code;
        return;
      }
      state_ = State::block_comment;
      [[fallthrough]];
    case State::block_comment:
      if (c == '*') state_ = State::block_star;
      return;
    case State::string:
    case State::rune:
      if (c == '\n') return lose();
      if (c == '\\') {
        quoted_ = state_;
        state_ = State::escape;
      } else if (c == (state_ == State::string ? '"' : '\'')) {
        state_ = State::code;
      }
      return;
    case State::escape:
      if (c == '\n') return lose();
      // Only one byte is skipped; the rest of a longer escape such as \x41 passes as plain text.
      state_ = quoted_;
      return;
    case State::raw:
      if (c == '`') state_ = State::code;
      return;
    case State::lost:
      return;
  }
}

void GoReader::text(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n && state_ != State::lost; ++i) step(p[i]);
}

void GoReader::blanks(std::uint64_t n) {
  // After one blank, more change nothing.
  if (n != 0) step(' ');
}

void GoReader::tab() {
  step('\t');
}

void GoReader::cr() {
  step('\r');
}

LineReader::Verdict GoReader::line_end() {
  // The line end is stepped before the verdict, so a string it cuts is already lost and keeps its
  // blanks; line_ grows afterwards, so the loss is reported on the cut line.
  step('\n');
  ++line_;
  // A raw string goes on, and what is lost keeps.
  return {state_ == State::raw || state_ == State::lost ? End::keep : End::trim};
}

LineReader::End GoReader::finish() {
  if (state_ == State::raw || state_ == State::string || state_ == State::rune ||
      state_ == State::escape) {
    lose();
  }
  return state_ == State::lost ? End::keep : End::trim;
}

}  // namespace blanktidy
