#include "blanktidy/languages/shell.h"

#include <algorithm>
#include <cstring>

namespace blanktidy {

namespace {

// The bytes that end a word outside quotes.
bool metachar(unsigned char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case ';':
    case '&':
    case '|':
    case '(':
    case ')':
    case '<':
    case '>':
      return true;
    default:
      return false;
  }
}

}  // namespace

void ShellReader::text(const unsigned char* p, std::size_t n) {
  if (n == 0) return;
  run_ = run_escaped_ = run_blank_ = run_cr_ = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (lost_ || comment_) return;  // a comment ends only at a line end
    if (!in_body_ && depth_ != 0 && top() == Frame::single_quoted) {
      const void* quote = std::memchr(p + i, '\'', n - i);
      if (quote == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const unsigned char*>(quote) - p);
    }
    byte(p[i]);
  }
}

void ShellReader::blanks(std::uint64_t n) {
  if (!run_) {
    run_ = true;
    run_escaped_ = escaped_ || word_ == Word::escaped;
  }
  run_blank_ = true;
  // Past the longest delimiter more blanks change nothing.
  for (std::uint64_t i = 0, k = std::min<std::uint64_t>(n, kDelimiter + 2); i < k; ++i) {
    if (lost_ || comment_) return;
    byte(' ');
  }
}

void ShellReader::tab() {
  if (!run_) {
    run_ = true;
    run_escaped_ = escaped_ || word_ == Word::escaped;
  }
  run_blank_ = true;
  byte('\t');
}

void ShellReader::cr() {
  run_ = true;
  run_cr_ = true;
  byte('\r');
}

LineReader::Verdict ShellReader::line_end() {
  bool keep = keeps();
  byte('\n');
  keep = keep || lost_;
  ++line_no_;
  run_ = run_escaped_ = run_blank_ = run_cr_ = false;
  return {keep ? End::keep : End::trim, false};
}

LineReader::End ShellReader::finish() {
  return keeps() ? End::keep : End::trim;
}

bool ShellReader::in_literal() const {
  if (lost_ || in_body_) return true;
  if (comment_) return false;
  if (run_escaped_) return true;
  if (word_ != Word::none && word_ != Word::plain && word_ != Word::before) return true;
  return !in_code();
}

bool ShellReader::keeps() const {
  if (lost_) return true;
  if (in_body_) return true;
  if (comment_) return false;
  if (run_escaped_ || (run_cr_ && run_blank_)) return true;
  if (word_ != Word::none && word_ != Word::plain) return true;
  return !in_code();
}

void ShellReader::lose() {
  lost_ = true;
  lost_at(line_no_);
}

void ShellReader::push(Frame frame) {
  if (depth_ == kDepth) {
    lose();
    return;
  }
  bool in_double = depth_ != 0 && (top() == Frame::double_quoted ||
                                   (top() == Frame::parameter && stack_[depth_ - 1].in_double));
  stack_[depth_++] = {frame, frame == Frame::parameter && in_double, 0};
  if (frame != Frame::command) ++quoted_levels_;
  if (frame == Frame::command) {
    word_start_ = true;
    keyword_n_ = 0;
  }
  parameter_start_ = frame == Frame::parameter;
}

void ShellReader::pop() {
  Frame frame = top();
  --depth_;
  if (frame != Frame::command) {
    --quoted_levels_;
  } else {
    // A here-document whose operator is inside the substitution, which
    // closes on the operator's line: the shells part on where its body is.
    for (std::size_t i = 0; i < heredoc_n_; ++i) {
      if (heredocs_[i].depth > depth_) lose();
    }
  }
  if (in_code()) {
    word_start_ = false;
    keyword_n_ = 5;
  }
  if (frame == Frame::arithmetic) after_arithmetic_ = true;
}

void ShellReader::byte(unsigned char c) {
  if (lost_) return;
  if (in_body_) {
    body(c);
    return;
  }
  if (word_ != Word::none) {
    delimiter(c);
    return;
  }
  just_closed_ = after_arithmetic_;
  after_arithmetic_ = false;
  if (after_dollar_paren_) {
    after_dollar_paren_ = false;
    if (c == '(') {
      push(Frame::arithmetic);
      return;
    }
    push(Frame::command);
  } else if (after_dollar_) {
    after_dollar_ = false;
    if (depth_ != 0 && top() == Frame::arithmetic && (c == '\'' || c == '"')) {
      lose();
      return;
    }
    bool in_double = depth_ != 0 && (top() == Frame::double_quoted ||
                                     (top() == Frame::parameter && stack_[depth_ - 1].in_double));
    if (dollar(c, in_double)) return;
  }
  if (depth_ == 0) {
    code(c);
    return;
  }
  switch (top()) {
    case Frame::command:
      code(c);
      return;
    case Frame::arithmetic:
      arithmetic(c);
      return;
    case Frame::double_quoted:
      double_quoted(c);
      return;
    case Frame::single_quoted:
      if (c == '\'') pop();
      return;
    case Frame::dollar_quoted:
      if (escaped_) {
        escaped_ = false;
        if (c == '\'') lose();  // dash ends a plain '...' there
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '\'') {
        pop();
      }
      return;
    case Frame::backquoted:
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '`') {
        pop();
      } else if (c == '<' && less_ == 1) {
        lose();
      }
      less_ = c == '<';
      return;
    case Frame::parameter:
      parameter(c);
      return;
    case Frame::either_quote:
    case Frame::either_dollar:
      either(c);
      return;
  }
}

// After a $ outside single quotes: whether c starts a substitution or a
// quote (taken), or is read as it would be without the $.
bool ShellReader::dollar(unsigned char c, bool in_double) {
  switch (c) {
    case '(':
      after_dollar_paren_ = true;
      return true;
    case '{':
      push(Frame::parameter);
      return true;
    case '[':  // the old arithmetic, $[...]: not followed
      lose();
      return true;
    case '\'':
      if (in_double && top() == Frame::parameter) {
        push(Frame::either_dollar);
        return true;
      }
      if (in_double) return false;
      push(Frame::dollar_quoted);
      return true;
    case '"':
      if (in_double) return false;
      push(Frame::double_quoted);
      return true;
    default:
      return false;
  }
}

void ShellReader::end_word() {
  if (keyword_n_ == 4 && depth_ != 0 && top() == Frame::command && quoted_levels_ != 0 &&
      (std::memcmp(keyword_.data(), "case", 4) == 0 ||
       std::memcmp(keyword_.data(), "esac", 4) == 0)) {
    // A pattern's ) would close the substitution to a count of parentheses.
    lose();
  }
  keyword_n_ = 0;
}

void ShellReader::code(unsigned char c) {
  if (comment_) {
    if (c == '\n') {
      comment_ = false;
      line_feed();
    }
    return;
  }
  if (escaped_) {
    escaped_ = false;
    if (c == '\n') {  // a line continuation: the word goes on as before it
      word_start_ = word_start_before_;
      return;
    }
    word_start_ = false;
    keyword_n_ = 5;
    return;
  }
  if (after_paren_) {
    after_paren_ = false;
    if (c == '(') {  // (( ... )): arithmetic
      if (depth_ != 0) --stack_[depth_ - 1].parens;
      push(Frame::arithmetic);
      return;
    }
  }
  if (less_ == 2) {
    less_ = 0;
    if (c == '<') return;  // <<<: a here-string
    reading_ = {};
    reading_.strip_tabs = c == '-';
    reading_.depth = static_cast<std::uint8_t>(depth_);
    word_ = Word::before;
    if (c != '-') delimiter(c);
    return;
  }
  if (c == '<') {
    end_word();
    ++less_;
    word_start_ = true;
    return;
  }
  less_ = 0;
  switch (c) {
    case '\\':
      word_start_before_ = word_start_;
      escaped_ = true;
      word_start_ = false;
      keyword_n_ = 5;
      return;
    case '\'':
      push(Frame::single_quoted);
      return;
    case '"':
      push(Frame::double_quoted);
      return;
    case '`':
      push(Frame::backquoted);
      return;
    case '$':
      after_dollar_ = true;
      word_start_ = false;
      keyword_n_ = 5;
      return;
    case '#':
      if (!word_start_) break;
      if (just_closed_) {  // ((...))#: a comment to some shells only
        lose();
        return;
      }
      comment_ = true;
      return;
    case '(':
      end_word();
      after_paren_ = word_start_;
      if (depth_ != 0) ++stack_[depth_ - 1].parens;
      word_start_ = true;
      return;
    case ')':
      end_word();
      word_start_ = true;
      if (depth_ != 0) {
        if (stack_[depth_ - 1].parens == 0) {
          pop();
          return;
        }
        --stack_[depth_ - 1].parens;
      }
      return;
    case '\n':
      end_word();
      line_feed();
      return;
    default:
      if (metachar(c)) {
        end_word();
        word_start_ = true;
        return;
      }
      break;
  }
  word_start_ = false;
  if (keyword_n_ < 4) {
    keyword_[keyword_n_++] = static_cast<char>(c);
  } else {
    keyword_n_ = 5;
  }
}

// A line end in code: the bodies of the here-documents waiting start.
void ShellReader::line_feed() {
  word_start_ = true;
  keyword_n_ = 0;
  if (heredoc_n_ == 0) return;
  in_body_ = true;
  heredoc_at_ = 0;
  line_n_ = 0;
  line_start_ = true;
  body_backslash_ = continued_ = joined_ = false;
}

void ShellReader::arithmetic(unsigned char c) {
  Level& level = stack_[depth_ - 1];
  if (arithmetic_closing_) {
    arithmetic_closing_ = false;
    if (c == ')') {
      pop();
    } else {
      lose();  // a ) that closes a subshell, not arithmetic
    }
    return;
  }
  bool shift = less_ == 1 && c == '<';
  less_ = c == '<';
  if (expansion(c)) return;
  switch (c) {
    case '"':
      push(Frame::double_quoted);
      return;
    case '\'':
      lose();
      return;
    case '<':
      if (shift) lose();  // a shift, or a here-document in (( that is a subshell
      return;
    case '(':
      ++level.parens;
      return;
    case ')':
      if (level.parens != 0) {
        --level.parens;
      } else {
        arithmetic_closing_ = true;
      }
      return;
    case '\n':
      if (heredoc_n_ != 0) lose();
      return;
    default:
      return;
  }
}

// A byte read alike inside double quotes, ${...} and $((...)): a
// backslash, the byte it escapes, a $ or a backquote. Whether c was one.
bool ShellReader::expansion(unsigned char c) {
  if (escaped_) {
    escaped_ = false;
    return true;
  }
  switch (c) {
    case '\\':
      escaped_ = true;
      return true;
    case '$':
      after_dollar_ = true;
      return true;
    case '`':
      push(Frame::backquoted);
      return true;
    default:
      return false;
  }
}

void ShellReader::double_quoted(unsigned char c) {
  if (!expansion(c) && c == '"') pop();
}

void ShellReader::parameter(unsigned char c) {
  bool in_double = stack_[depth_ - 1].in_double;
  if (parameter_start_) {
    parameter_start_ = false;
    if (c == ' ' || c == '\t' || c == '\n' || c == '|') {  // ${ commands; }
      lose();
      return;
    }
  }
  if (expansion(c)) return;
  switch (c) {
    case '}':
      pop();
      return;
    case '{':  // the shells count braces inside or not
      lose();
      return;
    case '"':
      push(Frame::double_quoted);
      return;
    case '\'':
      push(in_double ? Frame::either_quote : Frame::single_quoted);
      return;
    default:
      return;
  }
}

// Inside either quote of ${...} inside double quotes the readings agree up
// to the closing ' where they take the same bytes as quoted or escaped;
// elsewhere they part.
void ShellReader::either(unsigned char c) {
  if (escaped_) {
    escaped_ = false;
    // A plain '...' ends after \, which takes the ' (or LF) to the other.
    if (c == '\'' || c == '\n') lose();
    return;
  }
  switch (c) {
    case '\\':
      escaped_ = true;
      return;
    case '\'':
      pop();
      return;
    case '}':
    case '"':
    case '$':
    case '`':
    case '\n':
      lose();
      return;
    default:
      return;
  }
}

void ShellReader::add_to_delimiter(unsigned char c) {
  if (reading_.length == kDelimiter) {
    lose();
    return;
  }
  reading_.delimiter[reading_.length++] = static_cast<char>(c);
}

// The word after << or <<-, its quotes removed.
void ShellReader::delimiter(unsigned char c) {
  switch (word_) {
    case Word::none:
      return;
    case Word::before:
      if (c == ' ' || c == '\t') return;
      if (metachar(c)) {  // no word
        lose();
        return;
      }
      word_ = Word::plain;
      [[fallthrough]];
    case Word::plain:
      if (c == '\'' || c == '"' || c == '\\') {
        word_ = c == '\'' ? Word::single : c == '"' ? Word::dbl : Word::escaped;
        reading_.quoted = true;
      } else if (c == '$' || c == '`') {
        lose();
      } else if (metachar(c)) {
        word_ = Word::none;
        if (heredoc_n_ == kHeredocs) {
          lose();
          return;
        }
        heredocs_[heredoc_n_++] = reading_;
        code(c);
      } else {
        add_to_delimiter(c);
      }
      return;
    case Word::single:
      if (c == '\'') {
        word_ = Word::plain;
      } else if (c == '\n') {
        lose();
      } else {
        add_to_delimiter(c);
      }
      return;
    case Word::dbl:
      if (c == '"') {
        word_ = Word::plain;
      } else if (c == '\n' || c == '\\' || c == '$' || c == '`') {
        lose();
      } else {
        add_to_delimiter(c);
      }
      return;
    case Word::escaped:
      if (c == '\n') {
        lose();
        return;
      }
      word_ = Word::plain;
      add_to_delimiter(c);
      return;
  }
}

// A byte of a here-document's body: each line is matched against the
// delimiter.
void ShellReader::body(unsigned char c) {
  const Heredoc& h = heredocs_[heredoc_at_];
  if (c != '\n') {
    if (line_start_ && h.strip_tabs && c == '\t') return;
    line_start_ = false;
    if (line_n_ < line_.size()) line_[line_n_++] = static_cast<char>(c);
    body_backslash_ = c == '\\' && !body_backslash_;
    return;
  }
  bool ends = line_n_ == h.length && std::memcmp(line_.data(), h.delimiter.data(), h.length) == 0;
  // After a line that ends in a backslash, an unquoted body's line
  // continuation may join the delimiter from two lines, or hide it.
  if (!h.quoted && continued_ && (ends || joined_)) {
    lose();
    return;
  }
  // Inside $(...) some shells take the delimiter with a ) after it.
  if (!ends && h.depth != 0 && line_n_ > h.length && line_[h.length] == ')' &&
      std::memcmp(line_.data(), h.delimiter.data(), h.length) == 0) {
    lose();
    return;
  }
  continued_ = body_backslash_;
  joined_ = body_backslash_ && line_n_ - 1 <= h.length &&
            std::memcmp(line_.data(), h.delimiter.data(), line_n_ - 1) == 0;
  line_n_ = 0;
  line_start_ = true;
  body_backslash_ = false;
  if (!ends) return;
  continued_ = joined_ = false;
  if (++heredoc_at_ == heredoc_n_) {
    in_body_ = false;
    heredoc_n_ = 0;
  }
}

}  // namespace blanktidy
