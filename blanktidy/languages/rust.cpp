/*
 * Reads Rust source one byte at a time and decides at each line end whether the blanks before it
 * are content or may go. Text, blanks, TABs and CRs all feed one state machine, whose state lasts
 * across calls and lines, so they must arrive in file order. Blanks stay in strings and doc
 * comments, and go in code and plain comments. Once the reader cannot tell where a literal ends,
 * it keeps every line end from there on.
 */
#include "blanktidy/languages/rust.h"

namespace blanktidy {

namespace {

// A byte of an identifier (any byte of a character beyond ASCII counts: a
// quote or a line end is never one).
bool ident(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

}  // namespace

// The lost state is final: step() ignores all bytes in it and in_content() answers true. Callers
// reach this before line_ is advanced, so the line reported is the one being read.
void RustReader::lose() {
  lost_at(line_);
  state_ = State::lost;
}

void RustReader::close_literal() {
  // A suffix may follow (1u8, "a"suffix): it prefixes nothing.
  state_ = State::code;
  word_ = Word::other;
}

// Follows a word just far enough to know whether it is exactly r, b, c, br or cr. In br" the b
// gives Word::b and the r gives Word::br, while rb or xr ends as other and the quote after it
// opens a plain string.
void RustReader::word(unsigned char c) {
  switch (word_) {
    case Word::none:
      word_ = c == 'r' ? Word::r : c == 'b' ? Word::b : c == 'c' ? Word::c : Word::other;
      return;
    case Word::b:
      word_ = c == 'r' ? Word::br : Word::other;
      return;
    case Word::c:
      word_ = c == 'r' ? Word::cr : Word::other;
      return;
    default:
      word_ = Word::other;
      return;
  }
}

void RustReader::code(unsigned char c) {
  // Other states hand over a byte that turned out to be code, so the state is reset first; the
  // branches below may then replace it.
  state_ = State::code;
  if (ident(c)) return word(c);
  Word prefix = word_;
  // A prefix counts only when it touches the quote or #, so any byte outside a word clears it.
  word_ = Word::none;
  bool raw = prefix == Word::r || prefix == Word::br || prefix == Word::cr;
  if (c == '/') {
    state_ = State::slash;
  } else if (c == '"') {
    state_ = raw ? State::raw : State::string;
    hashes_ = 0;
  } else if (c == '#' && raw) {
    state_ = State::raw_hashes;
    hashes_ = 1;
  } else if (c == '\'') {
    // b'x' is a byte, never a lifetime.
    state_ = State::quote;
    lifetime_ = prefix != Word::b;
  }
}

void RustReader::block(unsigned char c) {
  if (slash_ && c == '*') {
    ++depth_;
    slash_ = star_ = false;
  } else if (star_ && c == '/') {
    star_ = slash_ = false;
    if (--depth_ == 0) state_ = State::code;
  } else {
    slash_ = c == '/';
    star_ = c == '*';
  }
}

void RustReader::step(unsigned char c) {
  switch (state_) {
    case State::start:
      if (c == '#') {
        state_ = State::start_hash;
        return;
      }
      return code(c);
    case State::start_hash:
      if (c == '!') {
        state_ = State::shebang;
        return;
      }
      return code(c);
    case State::shebang:
      // #! and an attribute's [ (after blanks) is an inner attribute.
      if (c == ' ' || c == '\t' || c == '\r') return;
      if (c == '[' || c == '\n') return code(c);
      doc_ = false;
      state_ = State::line_comment;
      return;
    case State::code:
      return code(c);
    case State::slash:
      if (c == '/') {
        state_ = State::line_start;
      } else if (c == '*') {
        state_ = State::block_start;
        depth_ = 1;
        slash_ = star_ = false;
      } else {
        code(c);
      }
      return;
    case State::line_start:
      if (c == '/') {
        state_ = State::line_third;
        return;
      }
      doc_ = c == '!';
      state_ = State::line_comment;
      // The byte is read again as comment text because it may be the LF that ends an empty
      // comment.
      return step(c);
    case State::line_third:
      // /// is a doc comment, //// is not.
      doc_ = c != '/';
      state_ = State::line_comment;
      return step(c);
    case State::line_comment:
      if (c == '\n') state_ = State::code;
      return;
    case State::block_start:
      if (c == '*') {
        state_ = State::block_second;
        return;
      }
      doc_ = c == '!';
      state_ = State::block_comment;
      return block(c);
    case State::block_second:
      // /** is a doc comment, but not /**/ or /***.
      state_ = State::block_comment;
      doc_ = c != '*' && c != '/';
      star_ = true;
      return block(c);
    case State::block_comment:
      return block(c);
    case State::raw_hashes:
      if (c == '#') {
        ++hashes_;
      } else if (c == '"') {
        state_ = State::raw;
      } else if (hashes_ == 1 && ident(c)) {
        // r#name: a raw identifier.
        state_ = State::code;
        word_ = Word::other;
      } else {
        // Neither a raw string nor a raw identifier, so the byte is read as code and may itself
        // open a literal.
        code(c);
      }
      return;
    case State::string:
      if (c == '\\') {
        state_ = State::escape;
      } else if (c == '"') {
        close_literal();
      }
      return;
    case State::escape:
      // One skipped byte is enough even for longer escapes: what matters is that an escaped quote
      // or backslash does not act as one.
      state_ = State::string;
      return;
    case State::raw_closing:
      if (c == '#') {
        if (++closing_ == hashes_) close_literal();
        return;
      }
      // Too few # followed the quote, so it was text. Falling through lets this byte be a closing
      // quote itself: in r#"a""# the second quote starts the count again and the # then closes the
      // string.
      state_ = State::raw;
      [[fallthrough]];
    case State::raw:
      if (c == '"') {
        closing_ = 0;
        if (hashes_ == 0) {
          close_literal();
        } else {
          state_ = State::raw_closing;
        }
      }
      return;
    case State::quote:
      // As the lexer tells them: ' and an identifier is a lifetime unless a
      // ' follows it ('a, 'a', 'ab'); anything else begins a character.
      if (lifetime_ && ident(c)) {
        state_ = State::lifetime;
      } else if (c == '\\') {
        state_ = State::char_escape;
      } else if (c == '\n') {
        lose();
      } else {
        first_ = c;
        state_ = State::quote_one;
      }
      return;
    case State::quote_one:
      // One byte and ' is a character (''' too); '' is an empty one; a /
      // ends one left open.
      if (c == '\'') return close_literal();
      if (first_ == '\'') {
        close_literal();
        return code(c);
      }
      if (first_ == '/') return lose();
      // The byte after the first still has to be examined, since it may be a backslash, a / or a
      // line end.
      state_ = State::char_body;
      [[fallthrough]];
    case State::char_body:
      if (c == '\'') {
        close_literal();
      } else if (c == '/' || c == '\n') {
        lose();
      } else if (c == '\\') {
        state_ = State::char_escape;
      }
      return;
    case State::char_escape:
      if (c == '\n') return lose();
      state_ = State::char_body;
      return;
    case State::lifetime:
      if (ident(c)) return;
      if (c == '\'') return close_literal();
      word_ = Word::none;
      return code(c);
    case State::lost:
      return;
  }
}

// Wider than in_content(): it also covers a character still being read, and comments whose third
// byte has yet to show whether they are doc comments.
bool RustReader::in_literal() const {
  switch (state_) {
    case State::quote:
    case State::quote_one:
    case State::char_body:
    case State::char_escape:
    case State::line_third:
    case State::block_second:
      return true;
    default:
      return in_content();
  }
}

bool RustReader::in_content() const {
  switch (state_) {
    case State::string:
    case State::escape:
    case State::raw:
    case State::raw_closing:
    case State::lost:
      return true;
    case State::line_comment:
    case State::block_comment:
      return doc_;
    default:
      return false;
  }
}

void RustReader::text(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n && state_ != State::lost; ++i) step(p[i]);
}

void RustReader::blanks(std::uint64_t n) {
  // After two blanks (' and a blank, then one more), more change nothing.
  for (std::uint64_t i = 0; i < n && i < 2; ++i) step(' ');
}

void RustReader::tab() {
  step('\t');
}

void RustReader::cr() {
  step('\r');
}

// The answer is taken before the LF is stepped, because the LF ends a line comment and a /// line
// would then look like code. The state is checked again afterwards, since an LF inside a character
// literal makes the reader lose its place.
LineReader::Verdict RustReader::line_end() {
  bool keep = in_content();
  step('\n');
  ++line_;
  return {keep || state_ == State::lost ? End::keep : End::trim};
}

// A string or character still open at the end of the file counts as lost. A block comment left
// open does not: its last blanks stay only if it is a doc comment.
LineReader::End RustReader::finish() {
  switch (state_) {
    case State::string:
    case State::escape:
    case State::raw:
    case State::raw_closing:
    case State::quote:
    case State::quote_one:
    case State::char_body:
    case State::char_escape:
      lose();
      break;
    default:
      break;
  }
  return in_content() ? End::keep : End::trim;
}

}  // namespace blanktidy
