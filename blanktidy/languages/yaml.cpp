#include "blanktidy/languages/yaml.h"

namespace blanktidy {

namespace {

bool flow_indicator(unsigned char c) {
  return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

// What the held bytes make: nothing yet, a NEL, LS or PS (a line break in
// YAML 1.1), a byte order mark, or none of these.
enum class Held { more, line_break, bom, other };
Held held_kind(const unsigned char* h, std::size_t n, bool at_start) {
  static constexpr unsigned char kBom[] = {0xef, 0xbb, 0xbf};
  if (at_start && h[0] == 0xef) {
    for (std::size_t i = 1; i < n; ++i) {
      if (h[i] != kBom[i]) return Held::other;
    }
    return n == 3 ? Held::bom : Held::more;
  }
  if (h[0] == 0xc2) {  // NEL: C2 85
    if (n == 1) return Held::more;
    return h[1] == 0x85 ? Held::line_break : Held::other;
  }
  if (h[0] == 0xe2) {  // LS and PS: E2 80 A8, E2 80 A9
    if (n == 1) return Held::more;
    if (h[1] != 0x80) return Held::other;
    if (n == 2) return Held::more;
    return h[2] == 0xa8 || h[2] == 0xa9 ? Held::line_break : Held::other;
  }
  return Held::other;
}

}  // namespace

void YamlReader::lose() {
  if (lost_) return;
  lost_ = true;
  lost_at(line_);
}

void YamlReader::push_indent(std::int64_t col) {
  if (indent_ >= col) return;
  if (depth_ == kDepth) return lose();
  indents_[depth_++] = indent_;
  indent_ = col;
}

void YamlReader::unwind(std::int64_t col) {
  while (indent_ > col) indent_ = depth_ != 0 ? indents_[--depth_] : -1;
}

// The blanks before a line break are content where they are a block
// scalar's, or where a double-quoted scalar escapes the first of them.
bool YamlReader::kept_here() const {
  return mode_ == Mode::block_scalar || (mode_ == Mode::double_q && run_escaped_);
}

void YamlReader::text(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n && !lost_; ++i) {
    if (p[i] == ' ') {  // the Tidier's text holds single blanks
      space(1);
      continue;
    }
    take_cr();
    run_keep_ = cr_in_run_ = run_escaped_ = false;
    unsigned char b = p[i];
    if (held_n_ != 0) {
      held_[held_n_++] = b;
      switch (held_kind(held_.data(), held_n_, at_start_)) {
        case Held::more:
          continue;
        case Held::bom:  // it counts no column
          held_n_ = 0;
          at_start_ = false;
          continue;
        case Held::line_break:
          held_n_ = 0;
          soft_break();
          continue;
        case Held::other:
          --held_n_;
          flush_held();
          break;
      }
      if (lost_) return;
    }
    if (b == 0xc2 || b == 0xe2 || (at_start_ && b == 0xef)) {
      held_[held_n_++] = b;
      continue;
    }
    at_start_ = false;
    byte(b);
  }
}

void YamlReader::flush_held() {
  std::uint8_t n = held_n_;
  held_n_ = 0;
  at_start_ = false;
  for (std::uint8_t i = 0; i < n && !lost_; ++i) byte(held_[i]);
}

// A CR that no LF follows: a line break of its own.
void YamlReader::take_cr() {
  if (!cr_held_) return;
  cr_held_ = false;
  if (kept_here()) run_keep_ = true;
  cr_in_run_ = true;
  line_break();
}

void YamlReader::blanks(std::uint64_t n) {
  if (n != 0) space(n);
}

void YamlReader::tab() {
  space(1);
}

void YamlReader::cr() {
  flush_held();
  take_cr();
  at_start_ = false;
  cr_held_ = true;
}

void YamlReader::space(std::uint64_t n) {
  flush_held();
  take_cr();
  at_start_ = false;
  // A line of blanks after a CR would go with them, and two line breaks
  // become one.
  if (cr_in_run_) run_keep_ = true;
  if (lost_) return;
  separator();
  if (mode_ == Mode::double_q && escape_) {
    escape_ = false;
    run_escaped_ = true;
  }
  if (mode_ == Mode::header) header_digits_ = false;
  col_ += static_cast<std::int64_t>(n);
  after_space_ = true;
}

// A blank, a TAB, a line break or the end follows: what waited on it is
// settled.
void YamlReader::separator() {
  if (mode_ == Mode::marker) end_marker(true);
  if (mode_ == Mode::pending) {
    mode_ = Mode::gap;
    if (in_plain_) {
      value(pending_col_);
    } else {
      indicator(pending_, pending_col_);
    }
  }
  if (mode_ == Mode::single_end || mode_ == Mode::word) mode_ = Mode::gap;
  if (mode_ == Mode::block_scalar && scalar_marker_ != 0) {
    if (scalar_marker_ == 3) document();
    scalar_marker_ = 0;
  }
}

void YamlReader::line_break() {
  if (lost_) return;
  separator();
  switch (mode_) {
    case Mode::plain:
      mode_ = Mode::gap;
      plain_open_ = true;
      break;
    case Mode::comment:
      mode_ = Mode::gap;
      break;
    case Mode::header:
      mode_ = Mode::block_scalar;
      scalar_indent_ = -1;
      if (increment_ != 0) {
        scalar_indent_ = header_indent_ >= 0 ? header_indent_ + increment_ : increment_ - 1;
      }
      break;
    case Mode::double_q:
      escape_ = false;  // an escaped line break
      break;
    default:
      break;
  }
  if (flow_ == 0) allow_key_ = true;
  key_col_ = -1;  // a simple key is on one line
  col_ = 0;
  indenting_ = true;
  after_space_ = true;
  scalar_text_ = false;
  run_escaped_ = false;
}

// A NEL, LS or PS: YAML 1.2 reads it as text, 1.1 as a line break. Inside
// a block scalar's line the two tell different lines apart.
void YamlReader::soft_break() {
  if (mode_ == Mode::block_scalar && scalar_text_) return lose();
  line_break();
}

void YamlReader::byte(unsigned char c) {
  if (lost_) return;
  if (indenting_) {
    indenting_ = false;
    line_start(c);
  } else {
    step(c);
  }
  after_space_ = false;
  if ((c & 0xc0) != 0x80) ++col_;  // a column for each character
}

// The first byte of a line but blanks and TABs.
void YamlReader::line_start(unsigned char c) {
  if (mode_ == Mode::block_scalar) return scalar_line(c);
  if (mode_ != Mode::gap) return step(c);  // inside a quoted scalar
  // A plain scalar goes on in a line indented more than the collection it
  // is in.
  bool goes_on = plain_open_ && (flow_ != 0 || col_ >= plain_min_);
  plain_open_ = goes_on;
  if (col_ == 0 && (c == '-' || c == '.')) {
    if (!goes_on && flow_ == 0) unwind(0);
    mode_ = Mode::marker;
    pending_ = c;
    marker_n_ = 1;
    return;
  }
  if (goes_on) {
    plain_open_ = false;
    mode_ = c == '#' ? Mode::comment : Mode::plain;
    allow_key_ = false;
    if (mode_ == Mode::plain) plain_char(c);
    return;
  }
  token_start(c);
}

void YamlReader::step(unsigned char c) {
  switch (mode_) {
    case Mode::gap:
      token_start(c);
      break;
    case Mode::pending:
      if (in_plain_) {  // a `:` in a plain scalar: more of it, or its end
        in_plain_ = false;
        if (flow_ != 0 && flow_indicator(c)) {
          mode_ = Mode::gap;
          value(pending_col_);
          token_start(c);
        } else {
          mode_ = Mode::plain;
          plain_char(c);
        }
      } else if (flow_ != 0 && pending_ != '-') {
        mode_ = Mode::gap;
        indicator(pending_, pending_col_);
        token_start(c);
      } else {
        start_plain(pending_col_);
        plain_char(c);
      }
      break;
    case Mode::marker:
      if (c == pending_ && marker_n_ < 3) {
        ++marker_n_;
      } else {
        end_marker(false);
        step(c);
      }
      break;
    case Mode::plain:
      plain_char(c);
      break;
    case Mode::single:
      if (c == '\'') mode_ = Mode::single_end;
      break;
    case Mode::single_end:  // '' is a quote inside
      if (c == '\'') {
        mode_ = Mode::single;
      } else {
        mode_ = Mode::gap;
        token_start(c);
      }
      break;
    case Mode::double_q:
      if (escape_) {
        escape_ = false;
      } else if (c == '\\') {
        escape_ = true;
      } else if (c == '"') {
        mode_ = Mode::gap;
      }
      break;
    case Mode::word:
      if (flow_ != 0 && flow_indicator(c)) {
        mode_ = Mode::gap;
        token_start(c);
      }
      break;
    case Mode::header:
      if (header_digits_ && c >= '1' && c <= '9' && increment_ == 0) {
        increment_ = static_cast<std::uint8_t>(c - '0');
      } else if (c != '+' && c != '-') {
        header_digits_ = false;
      }
      break;
    case Mode::block_scalar:
      if (scalar_marker_ != 0) {
        scalar_marker_ = c == pending_ && scalar_marker_ < 3 ? scalar_marker_ + 1 : 0;
      }
      break;
    case Mode::comment:
      break;
  }
}

void YamlReader::plain_char(unsigned char c) {
  if (c == '#' && after_space_) {
    mode_ = Mode::comment;
  } else if (c == ':') {
    mode_ = Mode::pending;
    in_plain_ = true;
    pending_col_ = col_;
  } else if (flow_ != 0 && (flow_indicator(c) || c == '?')) {
    mode_ = Mode::gap;
    token_start(c);
  }
}

// A token starts with c (the scanner's dispatch on its first character).
void YamlReader::token_start(unsigned char c) {
  if (flow_ == 0) unwind(col_);
  switch (c) {
    case '#':
      mode_ = Mode::comment;
      break;
    case '[':
    case '{':
      save_key(col_);
      ++flow_;
      allow_key_ = true;
      break;
    case ']':
    case '}':
      if (flow_ != 0) --flow_;
      allow_key_ = false;
      break;
    case ',':
      allow_key_ = true;
      break;
    case '-':
    case '?':
    case ':':
      mode_ = Mode::pending;
      pending_ = c;
      pending_col_ = col_;
      in_plain_ = false;
      break;
    case '*':
    case '&':
    case '!':
      save_key(col_);
      allow_key_ = false;
      mode_ = Mode::word;
      break;
    case '|':
    case '>':
      if (flow_ != 0) {
        mode_ = Mode::word;
        break;
      }
      allow_key_ = true;
      key_col_ = -1;
      header_indent_ = indent_;
      increment_ = 0;
      header_digits_ = true;
      mode_ = Mode::header;
      break;
    case '\'':
      save_key(col_);
      allow_key_ = false;
      mode_ = Mode::single;
      break;
    case '"':
      save_key(col_);
      allow_key_ = false;
      escape_ = false;
      mode_ = Mode::double_q;
      break;
    case '%':
      if (col_ == 0) {  // a directive
        unwind(-1);
        allow_key_ = false;
        mode_ = Mode::comment;
        break;
      }
      start_plain(col_);
      break;
    default:
      start_plain(col_);
      break;
  }
}

void YamlReader::save_key(std::int64_t col) {
  if (flow_ == 0 && allow_key_) key_col_ = col;
}

void YamlReader::start_plain(std::int64_t col) {
  save_key(col);
  allow_key_ = false;
  mode_ = Mode::plain;
  plain_min_ = indent_ + 1;
}

// `-`, `?` or `:` as an indicator.
void YamlReader::indicator(unsigned char c, std::int64_t col) {
  if (c == ':') return value(col);
  if (flow_ == 0) push_indent(col);
  allow_key_ = flow_ == 0;
  key_col_ = -1;
}

// A mapping's value: a simple key on this line starts the mapping at its
// column.
void YamlReader::value(std::int64_t col) {
  if (flow_ != 0) {
    allow_key_ = false;
  } else if (key_col_ >= 0) {
    push_indent(key_col_);
    allow_key_ = false;
  } else {
    push_indent(col);
    allow_key_ = true;
  }
  key_col_ = -1;
}

// The `-`s or `.`s at column 0 are a document's start or end where three of
// them stand alone; else the start of a plain scalar, more of one, or a
// sequence's entry.
void YamlReader::end_marker(bool separated) {
  if (separated && marker_n_ == 3) return document();
  if (plain_open_) {
    plain_open_ = false;
    allow_key_ = false;
    mode_ = Mode::plain;
  } else if (pending_ == '-' && marker_n_ == 1) {
    mode_ = Mode::pending;
    pending_col_ = 0;
    in_plain_ = false;
  } else {
    start_plain(0);
  }
}

void YamlReader::document() {
  unwind(-1);
  depth_ = 0;
  flow_ = 0;
  allow_key_ = false;
  key_col_ = -1;
  plain_open_ = false;
  mode_ = Mode::gap;
}

// The first byte but blanks and TABs of a line after a block scalar's
// header: the scalar goes on while its lines are indented as much as its
// first one (or as its indicator says), and a top-level one to a document
// marker.
void YamlReader::scalar_line(unsigned char c) {
  if (scalar_indent_ < 0) {
    std::int64_t least = header_indent_ >= 0 ? header_indent_ + 1 : 0;
    if (col_ >= least) scalar_indent_ = col_;
  }
  if (scalar_indent_ >= 0 && col_ >= scalar_indent_) {
    scalar_text_ = true;
    if (col_ == 0 && (c == '-' || c == '.')) {
      pending_ = c;
      scalar_marker_ = 1;
    }
    return;
  }
  mode_ = Mode::gap;
  plain_open_ = false;
  line_start(c);
}

YamlReader::Verdict YamlReader::line_end() {
  flush_held();
  cr_held_ = false;  // CR LF: one line break
  bool keep = lost_ || run_keep_ || kept_here();
  line_break();
  ++line_;
  run_keep_ = cr_in_run_ = false;
  return {keep ? End::keep : End::trim, false};
}

YamlReader::End YamlReader::finish() {
  flush_held();
  bool keep = lost_ || run_keep_ || kept_here();
  return keep ? End::keep : End::trim;
}

}  // namespace blanktidy
