/*
 * Runs a byte-by-byte state machine over JavaScript and TypeScript to decide whether the blanks
 * before a line end belong to a literal. All input comes down to step(), which acts on the current
 * state; in code, before_ remembers the last token so that a / or a { can be told apart without a
 * full parse. Brackets, template substitutions and JSX elements share one stack, and the entry
 * popped tells what to go back to. Once lost_ is set, step() ignores its input and later line ends
 * are kept.
 */
#include "blanktidy/languages/javascript.h"

#include <algorithm>
#include <string_view>

namespace blanktidy {

namespace {

bool space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
// A byte of a name, a keyword or a number (a backslash begins a \u escape
// in a name; bytes past ASCII are taken as letters).
bool word_byte(unsigned char c) {
  // Setting bit 0x20 folds upper case onto lower case, so one range test covers both.
  return digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == '$' ||
         c == '\\' || c >= 0x80;
}
// A byte of a JSX tag's or attribute's name.
bool jsx_name_byte(unsigned char c) {
  return word_byte(c) || c == '-' || c == ':' || c == '.';
}

bool among(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

JavaScriptReader::JavaScriptReader(Dialect dialect) : dialect_(dialect) {}

void JavaScriptReader::text(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n && !lost_; ++i) step(p[i]);
}

// A blank changes nothing that one before it did not: one step stands for
// them all.
void JavaScriptReader::blanks(std::uint64_t n) {
  if (n == 0) return;
  step(' ');
  offset_ += n - 1;
}

void JavaScriptReader::tab() {
  step('\t');
}

void JavaScriptReader::cr() {
  step('\r');
}

LineReader::Verdict JavaScriptReader::line_end() {
  step('\n');
  ++line_;
  // The line end has been stepped already: a string still open here was continued by a backslash,
  // since a bare line end would have set lost_.
  bool kept = lost_ || state_ == State::template_text || state_ == State::string ||
              state_ == State::jsx_attr_string;
  return {kept ? End::keep : End::trim, false};
}

LineReader::End JavaScriptReader::finish() {
  if (!lost_ && (state_ == State::template_text || state_ == State::string ||
                 state_ == State::regex || state_ == State::jsx_attr_string)) {
    lose();
  }
  return lost_ ? End::keep : End::trim;
}

// After a loss everything counts as literal, because the reader can no longer tell what is code.
bool JavaScriptReader::in_literal() const {
  switch (state_) {
    case State::string:
    case State::template_text:
    case State::regex:
    case State::jsx_attr_string:
    case State::jsx_text:
      return true;
    default:
      return lost_;
  }
}

void JavaScriptReader::lose() {
  lost_ = true;
  lost_at(line_);
}

// A false return means the reader is lost. Callers that would change state afterwards test it; the
// others may ignore it, as step() reads nothing more.
bool JavaScriptReader::push(Open open) {
  if (depth_ == kDepth) {
    lose();
    return false;
  }
  stack_[depth_++] = open;
  return true;
}

bool JavaScriptReader::pop(Open& open) {
  if (depth_ == 0) {
    lose();
    return false;
  }
  open = stack_[--depth_];
  return true;
}

void JavaScriptReader::step(unsigned char c) {
  if (lost_) return;
  // bom_ advances only while every byte so far has matched, so it ends at 3 for a file with a
  // whole mark and at 0 for one without.
  if (offset_ < 3 && bom_ == offset_ && c == static_cast<unsigned char>("\xEF\xBB\xBF"[offset_])) {
    ++bom_;
    ++offset_;
    return;
  }
  ++offset_;
  switch (state_) {
    case State::code:
      code(c);
      return;
    case State::line_comment:
      // It ends at a line terminator: LF, CR, U+2028 or U+2029.
      if (c == '\n' || c == '\r') {
        state_ = comment_in_;
      } else if (line_sep_ == 2 && (c == 0xA8 || c == 0xA9)) {
        state_ = comment_in_;
        line_sep_ = 0;
      } else {
        // Counts how much of E2 80 has been matched; another E2 starts the match again and any
        // other byte drops it.
        line_sep_ = c == 0xE2 ? 1 : (line_sep_ == 1 && c == 0x80 ? 2 : 0);
      }
      return;
    case State::block_comment:
      if (star_ && c == '/') state_ = comment_in_;
      star_ = c == '*';
      return;
    case State::string:
      if (cr_escaped_) {
        cr_escaped_ = false;
        if (c == '\n') return;  // the LF of a CR LF after the backslash
      }
      if (escaped_) {
        escaped_ = false;
        // A backslash before CR LF escapes both bytes; without this flag the LF would look like a
        // bare line end and lose the reader.
        cr_escaped_ = c == '\r';
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == quote_) {
        state_ = State::code;
        before_ = Before::operand;
      } else if (c == '\n' || c == '\r') {
        lose();  // no string goes on past a line end without a backslash
      }
      return;
    case State::template_text:
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
        // Without this reset, the $ in $\n{ would still be pending at the brace and open a
        // substitution.
        dollar_ = false;
      } else if (c == '`') {
        state_ = State::code;
        before_ = Before::operand;
      } else if (c == '{' && dollar_) {
        dollar_ = false;
        // The blank stands in for a first byte: code() returns on it at once, leaving before_ at
        // punct so that a / next begins a regular expression.
        if (push(Open::substitution)) to_code(Before::punct, ' ');
      } else {
        dollar_ = c == '$';
      }
      return;
    case State::regex:
      regex(c);
      return;
    case State::jsx_start:
      jsx_start(c);
      return;
    case State::jsx_tag:
      jsx_tag(c);
      return;
    case State::jsx_attr_string:
      // JSX attribute strings have no backslash escapes, so the first matching quote closes them.
      if (c == quote_) state_ = State::jsx_tag;
      return;
    case State::jsx_text:
      if (c == '{') {
        if (push(Open::jsx_child)) to_code(Before::punct, ' ');
      } else if (c == '<') {
        state_ = State::jsx_start;
        jsx_from_children_ = true;
        jsx_step_ = 0;
      }
      return;
  }
}

void JavaScriptReader::regex(unsigned char c) {
  if (c == '\n' || c == '\r') {
    lose();  // a regular expression never goes on past a line end
  } else if (escaped_) {
    escaped_ = false;
  } else if (c == '\\') {
    escaped_ = true;
  } else if (in_class_) {
    in_class_ = c != ']';
  } else if (c == '[') {
    in_class_ = true;
  } else if (c == '/') {
    state_ = State::code;
    before_ = Before::operand;
  }
}

// Clears what an earlier stretch of code may have left half read, then reads c as the first byte
// of the new stretch.
void JavaScriptReader::to_code(Before before, unsigned char c) {
  state_ = State::code;
  before_ = before;
  in_word_ = false;
  slash_ = false;
  last_ = 0;
  code(c);
}

void JavaScriptReader::code(unsigned char c) {
  // A / is settled only by the byte after it. A comment returns without touching before_ or
  // cond_word_, so a / 2 with a comment after the a is still a division, and a comment between if
  // and its ( does not hide the condition.
  if (slash_) {
    slash_ = false;
    if (c == '/' || c == '*') {
      comment_in_ = State::code;
      state_ = c == '/' ? State::line_comment : State::block_comment;
      line_sep_ = 0;
      star_ = false;
      return;
    }
    cond_word_ = false;
    if (operand_next()) {
      state_ = State::regex;
      escaped_ = false;
      in_class_ = false;
      regex(c);  // the byte after the / is its first
      return;
    }
    before_ = Before::punct;  // a division
  }
  if (hash_) {
    hash_ = false;
    if (c == '!') {
      comment_in_ = State::code;
      state_ = State::line_comment;
      line_sep_ = 0;
      return;
    }
    before_ = Before::punct;
  }
  if (in_word_) {
    // A number's decimal point is part of it.
    if (word_byte(c) || (c == '.' && digit(static_cast<unsigned char>(word_[0])))) {
      // word_n_ counts on past the buffer, so end_word() can tell a word too long to be a keyword
      // from one that fits.
      if (word_n_ < word_.size()) word_[word_n_] = static_cast<char>(c);
      ++word_n_;
      return;
    }
    // The byte that ends a word is also a token of its own, so it goes on to the switch below.
    end_word();
  } else if (word_byte(c)) {
    in_word_ = true;
    // Taken now because end_word() overwrites before_: in a.return / 2 the word is a property and
    // the slash divides.
    word_after_dot_ = before_ == Before::dot;
    word_[0] = static_cast<char>(c);
    word_n_ = 1;
    last_ = 0;
    return;
  }
  unsigned char last = last_;
  // Cleared before the blank test, so that a + + b is not read as having a ++.
  last_ = 0;
  if (space(c)) return;
  // A ( still needs the flag to be pushed as a condition, and a / may turn out to begin a comment.
  if (c != '(' && c != '/') cond_word_ = false;
  switch (c) {
    case '\'':
    case '"':
      state_ = State::string;
      quote_ = c;
      escaped_ = cr_escaped_ = false;
      return;
    case '`':
      state_ = State::template_text;
      escaped_ = dollar_ = false;
      return;
    case '/':
      slash_ = true;
      return;
    case '#':
      // step() has counted this byte already, so the first byte after the mark, if there is one,
      // has offset bom_ + 1.
      if (offset_ == bom_ + 1U) {
        hash_ = true;
        return;
      }
      break;
    case '(':
      push(cond_word_ ? Open::cond_paren : Open::paren);
      cond_word_ = false;
      before_ = Before::punct;
      return;
    case ')':
    case ']': {
      Open open{};
      if (!pop(open)) return;
      bool paren = open == Open::paren || open == Open::cond_paren;
      if (c == ')' ? !paren : open != Open::bracket) {
        lose();
        return;
      }
      // if (...) /re/ is a statement's; f(...) / 2 a division.
      before_ = open == Open::cond_paren ? Before::start : Before::operand;
      return;
    }
    case '[':
      push(Open::bracket);
      before_ = Before::punct;
      return;
    case '{': {
      // After a name or a ) the brace opens a body, as in f() {; after = or return it opens an
      // object. The kind matters at the closing brace: a / after a block begins a regular
      // expression, after an object it divides.
      bool block = before_ == Before::start || before_ == Before::operand ||
                   before_ == Before::statement || before_ == Before::arrow;
      push(block ? Open::block : Open::object);
      before_ = Before::start;
      return;
    }
    case '}': {
      Open open{};
      if (!pop(open)) return;
      switch (open) {
        case Open::block:
          before_ = Before::start;
          return;
        case Open::object:
          before_ = Before::operand;
          return;
        case Open::substitution:
          state_ = State::template_text;
          escaped_ = dollar_ = false;
          return;
        case Open::jsx_attribute:
          state_ = State::jsx_tag;
          closing_tag_ = false;  // an element in the value had its own
          return;
        case Open::jsx_child:
          state_ = State::jsx_text;
          return;
        default:
          lose();
          return;
      }
    }
    case '<':
      // << shifts.
      if (jsx() && operand_next() && last != '<') {
        state_ = State::jsx_start;
        jsx_from_children_ = false;
        jsx_step_ = 0;
        return;
      }
      break;
    case ';':
      before_ = Before::start;
      return;
    case '.':
      // A name after . is a property; after ... (a spread) an operand.
      before_ = last == '.' ? Before::punct : Before::dot;
      last_ = '.';
      return;
    case '!':
      // After an operand, TypeScript's non-null assertion (a! / 2); in
      // a != b the = makes an operator.
      if (before_ == Before::operand) return;
      break;
    case '+':
    case '-':
      // ++ and -- leave what comes next as it was: a++ / 2, x = ++i.
      if (last == c) {
        before_ = before_plus_;
        return;
      }
      // Kept in case the next byte doubles this one: in a++ / 2 the first + saves operand and the
      // second puts it back, so the slash divides.
      before_plus_ = before_;
      break;
    case '>':
      if (last == '=') {
        before_ = Before::arrow;
        return;
      }
      break;
    default:
      break;
  }
  last_ = c;
  before_ = Before::punct;
}

void JavaScriptReader::end_word() {
  in_word_ = false;
  cond_word_ = false;
  // None of these can be a keyword: a number, a property name, or a word longer than word_.
  if (digit(static_cast<unsigned char>(word_[0])) || word_after_dot_ || word_n_ > word_.size()) {
    before_ = Before::operand;
    return;
  }
  std::string_view word(word_.data(), word_n_);
  // The ) of such a word's parentheses ends a condition, not an operand, so a / after it begins a
  // regular expression.
  if (among(word, {"if", "while", "for", "with"})) {
    cond_word_ = true;
    before_ = Before::keyword;
  } else if (among(word, {"return", "typeof", "instanceof", "in", "of", "new", "delete", "void",
                          "throw", "case", "yield", "await"})) {
    before_ = Before::keyword;
  } else if (among(word, {"else", "do", "try", "finally"})) {
    before_ = Before::statement;
  } else {
    before_ = Before::operand;
  }
}

// Reads just far enough past a < to tell an element from type parameters. jsx_step_ holds the
// position between bytes; breaking out of the switch settles on a tag, while to_code() settles on
// types.
void JavaScriptReader::jsx_start(unsigned char c) {
  // Where an operand may start, <T,>, <T = U> and <T extends U> (unless an
  // = > or / follows extends) begin type parameters, in TSX and in
  // JavaScript as the compiler reads it.
  bool may_be_types = !jsx_from_children_;
  switch (jsx_step_) {
    case 0:  // before the name
      if (space(c)) return;
      if (c == '>') {  // a fragment
        if (push(Open::element)) state_ = State::jsx_text;
        return;
      }
      if (c == '/' && jsx_from_children_) {
        closing_tag_ = true;
        state_ = State::jsx_tag;
        return;
      }
      if (word_byte(c) && !digit(c)) {
        jsx_step_ = 1;
        return;
      }
      lose();
      return;
    case 1:  // in the name
      if (jsx_name_byte(c)) return;
      if (may_be_types && space(c)) {
        jsx_step_ = 2;
        return;
      }
      if (may_be_types && c == ',') {
        // The name read so far becomes the operand before the comma, and the rest of the type
        // parameters is read as plain code.
        to_code(Before::operand, c);
        return;
      }
      break;
    case 2:  // after the name and white space
      if (space(c)) return;
      if (c == ',' || c == '=') {
        to_code(Before::operand, c);
        return;
      }
      if (c == 'e') {
        jsx_step_ = 3;
        extends_n_ = 1;
        return;
      }
      break;
    case 3: {  // in the word after it
      constexpr std::string_view kExtends = "extends";
      if (jsx_name_byte(c)) {
        // 8 marks a mismatch: it is past the 7 letters of extends, so no later byte can match
        // again, and a longer word such as extendsX ends there too.
        extends_n_ = extends_n_ < kExtends.size() && c == kExtends[extends_n_] ? extends_n_ + 1 : 8;
        return;
      }
      if (extends_n_ != kExtends.size()) break;  // an attribute's name
      jsx_step_ = 4;
      [[fallthrough]];
    }
    case 4:  // after extends
      if (space(c)) return;
      if (c == '=' || c == '>' || c == '/') break;  // an attribute named extends
      // c is the first byte of the constraint: in <T extends U> the U starts a new word in code().
      to_code(Before::keyword, c);
      return;
    default:
      break;
  }
  // The byte that settled it has not been used yet; it may be the > or / that ends the tag, so
  // jsx_tag() reads it.
  closing_tag_ = false;
  state_ = State::jsx_tag;
  jsx_tag(c);
}

void JavaScriptReader::jsx_tag(unsigned char c) {
  if (slash_) {
    slash_ = false;
    if (c == '>' && !closing_tag_) {
      // A self-closing tag was never pushed, so the top of the stack is already what surrounds it.
      jsx_element_done();
    } else if (c == '/' || c == '*') {
      // The comment may stand between attributes, so it has to come back to the tag and not to
      // code.
      comment_in_ = State::jsx_tag;
      state_ = c == '/' ? State::line_comment : State::block_comment;
      line_sep_ = 0;
      star_ = false;
    } else {
      lose();
    }
    return;
  }
  if (space(c) || jsx_name_byte(c) || c == '=') return;
  switch (c) {
    case '"':
    case '\'':
      state_ = State::jsx_attr_string;
      quote_ = c;
      return;
    case '{':
      if (push(Open::jsx_attribute)) to_code(Before::punct, ' ');
      return;
    case '/':
      slash_ = true;
      return;
    case '>':
      if (closing_tag_) {
        // A closing tag takes its own element off first, so that jsx_element_done() sees the
        // parent.
        Open open{};
        if (!pop(open)) return;
        if (open != Open::element) {
          lose();
          return;
        }
        jsx_element_done();
        return;
      }
      // Pushed before the children are read, for the closing tag to pop.
      if (push(Open::element)) state_ = State::jsx_text;
      return;
    default:
      lose();  // no tag holds it
      return;
  }
}

// After a closing or self-closing tag: its parent's children, or code.
void JavaScriptReader::jsx_element_done() {
  // In <a>{<b/>}</a> the top after <b/> is the brace, so reading goes on in code and the } then
  // returns to the text of a. In code a finished element is an operand, and a / after it divides.
  if (depth_ > 0 && stack_[depth_ - 1] == Open::element) {
    state_ = State::jsx_text;
  } else {
    state_ = State::code;
    before_ = Before::operand;
  }
}

}  // namespace blanktidy
