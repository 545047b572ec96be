#include "blanktidy/languages/makefile.h"

#include <algorithm>
#include <string_view>

namespace blanktidy {

namespace {

constexpr std::string_view kRecipePrefix = ".RECIPEPREFIX";

}  // namespace

MakefileReader::Refs::Kind MakefileReader::Refs::step(unsigned char c) {
  if (depth > 0) {
    // Make counts the reference's own parentheses or braces only.
    if (c == static_cast<unsigned char>(close)) {
      --depth;
    } else if (c == static_cast<unsigned char>(open)) {
      ++depth;
    }
    return kRef;
  }
  if (dollar) {
    dollar = false;
    if (c == '(' || c == '{') {
      open = static_cast<char>(c);
      close = c == '(' ? ')' : '}';
      depth = 1;
      return kRef;
    }
    return c == '$' ? kDollar : kRef;
  }
  if (c == '$') {
    dollar = true;
    return kRef;
  }
  return kPlain;
}

bool MakefileReader::Refs::blank() {
  if (depth > 0) return true;
  if (!dollar) return false;
  dollar = false;  // "$ ": a variable whose name is a blank
  return true;
}

void MakefileReader::Shell::byte(unsigned char c, bool escaped) {
  Refs::Kind kind = refs.step(c);
  if (comment) return;
  bool after_dollar = dollar;
  dollar = false;
  if (kind != Refs::kPlain) {
    // A make reference is read as part of a word; $$ is the shell's $.
    dollar = kind == Refs::kDollar;
    word_start = false;
    prefix = false;
    less = false;
    return;
  }
  if (prefix) {
    if (c == '@' || c == '-' || c == '+') return;
    prefix = false;
  }
  switch (quote) {
    case kSingle:
      if (c == '\'') quote = kNone;
      return;
    case kAnsi:
      if (c == '\'' && !escaped) quote = kNone;
      return;
    case kDouble:
      if (escaped) return;
      if (c == '"') {
        quote = kNone;
      } else if (c == '`' || (after_dollar && c == '(')) {
        // Quotes nest inside a command substitution.
        unsure = true;
      }
      return;
    case kNone:
      break;
  }
  bool start = word_start;
  word_start = false;
  bool was_less = less;
  less = false;
  if (escaped) return;
  switch (c) {
    case '\'':
      quote = after_dollar ? kAnsi : kSingle;
      break;
    case '"':
      quote = kDouble;
      break;
    case '#':
      if (start && !after_dollar) comment = true;
      break;
    case '<':
      // A here-document's body is the shell's text to its end line.
      if (was_less) unsure = true;
      less = true;
      word_start = true;
      break;
    case ';':
    case '&':
    case '|':
    case '(':
    case ')':
    case '>':
      word_start = true;
      break;
    default:
      break;
  }
}

void MakefileReader::Shell::blank(bool escaped) {
  if (refs.blank() || comment) return;
  dollar = false;
  less = false;
  if (quote == kNone) word_start = !escaped;
}

void MakefileReader::Shell::line_end(bool continued) {
  comment = false;
  dollar = false;
  less = false;
  if (!continued) {
    word_start = true;
    prefix = true;
    refs = {};
  }
}

MakefileReader::Word MakefileReader::word_of(const char* s, std::size_t n) {
  std::string_view w(s, n);
  if (w == "export" || w == "unexport") return Word::exports;
  if (w == "override" || w == "private") return Word::modifier;
  if (w == "define") return Word::define;
  if (w == "undefine") return Word::undefine;
  if (w == "ifeq" || w == "ifneq" || w == "ifdef" || w == "ifndef") return Word::cond_open;
  if (w == "else") return Word::cond_else;
  if (w == "endif") return Word::cond_close;
  if (w == "endef") return Word::endef;
  if (w == "include" || w == "-include" || w == "sinclude" || w == "vpath" || w == "load" ||
      w == "-load") {
    return Word::ends_rule;
  }
  return Word::none;
}

void MakefileReader::text(const unsigned char* p, std::size_t n) {
  // The Tidier hands a single blank between plain bytes over as text.
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == ' ') {
      blank();
    } else {
      byte(p[i]);
    }
  }
}

void MakefileReader::blanks(std::uint64_t n) {
  // After a $ the first blank is a variable's name, the rest are blanks;
  // past two, more change nothing.
  if (n > 0) blank();
  if (n > 1) blank();
}

void MakefileReader::tab() {
  if (at_line_start_ && held_n_ == 0 && prefix_ == '\t') {
    // The recipe prefix: a byte of the line as make sees it.
    line_start('\t');
    skip_prefix_ = false;  // this TAB is the one the shell does not see
    run_ = true;
    gap_ = true;
    backslash_ = false;
    if (make_reads_) make_blank();
    return;
  }
  blank();
}

// A CR is held with the blanks after it until a byte of text shows that it
// is make's text; one that only blanks, TABs and CRs follow is read as what
// a trim leaves, the CR that make drops before the LF.
void MakefileReader::cr() {
  if (run_crs_ < 2) ++run_crs_;
  hold(kHeldCr);
}

void MakefileReader::hold(std::uint8_t what) {
  if (held_n_ > 0 && what != kHeldCr) {
    std::uint8_t& last = held_[held_n_ - 1];
    if (last == kHeldCr) {
      run_cr_ = true;  // a trim would leave this CR last, read as make's text now
    } else {
      last = 2;  // past two, blanks change nothing
      return;
    }
  }
  if (held_n_ < held_.size()) held_[held_n_++] = what;
}

void MakefileReader::release() {
  std::size_t n = held_n_;
  held_n_ = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (held_[i] == kHeldCr) {
      feed_byte('\r');
    } else {
      for (std::uint8_t k = 0; k < held_[i]; ++k) feed_blank();
    }
  }
}

void MakefileReader::byte(unsigned char c) {
  if (held_n_ > 0) release();
  run_ = false;
  run_crs_ = 0;
  run_cr_ = false;
  feed_byte(c);
  text_backslash_ = backslash_;
}

void MakefileReader::feed_byte(unsigned char c) {
  if (at_line_start_) line_start(c);
  bool escaped = backslash_ && !gap_;
  backslash_ = c == '\\' ? !escaped : false;
  gap_ = false;
  bool skip = skip_prefix_;
  skip_prefix_ = false;
  if (make_reads_) make_byte(c, escaped);
  if (shell_reads_ && !skip) shell_.byte(c, escaped);
}

void MakefileReader::blank() {
  run_ = true;
  if (held_n_ > 0) {
    hold(1);
    return;
  }
  feed_blank();
}

void MakefileReader::feed_blank() {
  if (at_line_start_) line_start(' ');
  bool escaped = backslash_ && !gap_;
  gap_ = true;
  skip_prefix_ = false;
  if (make_reads_) make_blank();
  if (shell_reads_) shell_.blank(escaped);
}

void MakefileReader::line_start(unsigned char c) {
  at_line_start_ = false;
  if (continued_) {
    // Make drops the recipe prefix of a recipe's continued line.
    skip_prefix_ = shell_reads_ && c == prefix_;
    return;
  }
  phase_ = Phase::start;
  make_reads_ = true;
  shell_reads_ = false;
  if (defines_ > 0) {
    phase_ = c == prefix_ ? Phase::body : Phase::body_start;
  } else if (c == prefix_ && context_ != Context::none) {
    shell_reads_ = true;
    skip_prefix_ = true;
    // Where the rule before may not have been read, make may read it as a
    // line of its own.
    make_reads_ = context_ == Context::maybe;
    both_ways_ = make_reads_;
  }
}

void MakefileReader::make_byte(unsigned char c, bool escaped) {
  if (phase_ == Phase::body_start || phase_ == Phase::body) {
    if (phase_ == Phase::body_start) add_to_word(c);
    return;
  }
  dispatch(c, escaped, refs_.step(c));
}

void MakefileReader::dispatch(unsigned char c, bool escaped, Refs::Kind kind) {
  bool plain = kind == Refs::kPlain && !escaped;
  switch (phase_) {
    case Phase::start:
      phase_ = Phase::head;
      [[fallthrough]];
    case Phase::head:
      head_byte(c, escaped, kind);
      return;
    case Phase::seek:
      if (plain && c == ':') {
        colon_found();
      } else if (plain && c == '#') {
        phase_ = Phase::comment;
      } else if (plain && c == ';') {
        phase_ = Phase::other;
      }
      return;
    case Phase::value:
      if (plain && c == '#' && !semicolon_) {
        phase_ = Phase::comment;
        return;
      }
      if (target_ && plain && c == ';') semicolon_ = true;
      line_text_ = true;
      if (!value_text_) {
        value_text_ = true;
        recipe_first_ = kind == Refs::kPlain && c != '\\' ? c : 256;
      }
      return;
    case Phase::rule:
      if (plain && c == '#') {
        phase_ = Phase::comment;
      } else if (plain && c == ';') {
        start_recipe();
      }
      return;
    case Phase::comment:
    case Phase::other:
    case Phase::body_start:
    case Phase::body:
      return;
  }
}

void MakefileReader::add_to_word(unsigned char c) {
  if (word_n_ < word_.size()) word_[word_n_] = static_cast<char>(c);
  ++word_n_;
}

// Backslashes in the head are a name's bytes, unless the last one joins the
// line with the next.
void MakefileReader::flush_backslashes() {
  if (backslashes_ == 0) return;
  backslashes_ = 0;
  if (name_done_) {
    not_assignment();
    return;
  }
  add_to_word('\\');
}

void MakefileReader::head_byte(unsigned char c, bool escaped, Refs::Kind kind) {
  if (target_ && colon_run_ && kind == Refs::kPlain && c == ':' && word_n_ == 0 && !named_) {
    return;  // a double colon
  }
  colon_run_ = false;
  if (kind == Refs::kPlain && c == '\\') {
    ++backslashes_;
    return;
  }
  flush_backslashes();
  if (phase_ != Phase::head) {
    dispatch(c, escaped, kind);
    return;
  }
  if (colons_ > 0) {
    if (kind == Refs::kPlain && c == ':' && colons_ < 3) {
      ++colons_;
      return;
    }
    colons_ = 0;
    if (kind == Refs::kPlain && c == '=') {
      op_found(':');
      return;
    }
    colon_found();
    dispatch(c, escaped, kind);
    return;
  }
  if (pending_ != 0) {
    char p = pending_;
    pending_ = 0;
    if (kind == Refs::kPlain && c == '=') {
      op_found(p);
      return;
    }
    // It was a byte of the name.
    if (name_done_) {
      not_assignment();
      dispatch(c, escaped, kind);
      return;
    }
    glued_ = false;
    add_to_word(static_cast<unsigned char>(p));
  }
  if (kind == Refs::kPlain) {
    switch (c) {
      case '#':
        if (escaped) break;
        finish_head();
        if (phase_ == Phase::head || phase_ == Phase::seek || phase_ == Phase::rule) {
          phase_ = Phase::comment;
        }
        return;
      case '=':
        op_found('=');
        return;
      case ':':
        glued_ = true;
        colons_ = 1;
        return;
      case '+':
      case '?':
      case '!':
        glued_ = true;
        pending_ = static_cast<char>(c);
        return;
      case ';':
        if (target_ && !escaped) {
          start_recipe();
          return;
        }
        break;
      default:
        break;
    }
  }
  if (name_done_) {
    not_assignment();
    dispatch(c, escaped, kind);
    return;
  }
  add_to_word(c);
}

void MakefileReader::make_blank() {
  switch (phase_) {
    case Phase::body_start:
      body_word();
      return;
    case Phase::start:
    case Phase::head:
      break;
    default:
      return;
  }
  if (refs_.blank()) return;
  if (phase_ == Phase::start) return;
  colon_run_ = false;
  head_break();
}

// The head meets a blank or the line's end: a +, ? or ! just before is the
// name's ("X+ = 1" names X+), a colon a rule's. Whether the head goes on,
// its word ended.
bool MakefileReader::head_break() {
  flush_backslashes();
  if (phase_ != Phase::head) return false;
  if (pending_ != 0) {
    char p = pending_;
    pending_ = 0;
    if (name_done_) {
      not_assignment();
      return false;
    }
    add_to_word(static_cast<unsigned char>(p));
  }
  if (colons_ > 0) {
    colons_ = 0;
    colon_found();
    return false;
  }
  glued_ = false;
  end_word();
  return true;
}

// A word of the head ends at a blank or the line's end.
void MakefileReader::end_word() {
  if (word_n_ == 0 || name_done_) return;
  Word w = word_n_ <= word_.size() ? word_of(word_.data(), word_n_) : Word::none;
  if (!named_) {
    bool modifier = w == Word::exports || w == Word::modifier ||
                    (!target_ && (w == Word::define || w == Word::undefine));
    if (modifier) {
      define_ = define_ || w == Word::define;
      undefine_ = undefine_ || w == Word::undefine;
      export_ = export_ || w == Word::exports;
      if (!target_ && first_ == Word::none) first_ = w;
      word_n_ = 0;
      return;
    }
    if (!target_ && first_ == Word::none) first_ = w;
  }
  take_name();
  name_done_ = true;
}

void MakefileReader::take_name() {
  if (!named_ && !target_) {
    recipe_prefix_ =
        std::string_view(word_.data(), std::min(word_n_, word_.size())) == kRecipePrefix &&
        word_n_ == kRecipePrefix.size();
  }
  named_ = true;
  word_n_ = 0;
}

void MakefileReader::op_found(char op) {
  if (!name_done_ && word_n_ > 0) take_name();
  op_ = op;
  if (define_ || undefine_) {
    made_ = define_ ? Made::define : Made::ends_rule;
    phase_ = Phase::other;
    return;
  }
  made_ = target_ ? Made::target_variable : Made::assignment;
  if (target_) recipe_prefix_ = false;
  phase_ = Phase::value;
  value_text_ = false;
}

void MakefileReader::colon_found() {
  if (define_ || undefine_) {
    made_ = define_ ? Made::define : Made::ends_rule;
    phase_ = Phase::other;
    return;
  }
  if (target_) {
    // A static pattern rule: no target variable.
    phase_ = Phase::rule;
    return;
  }
  made_ = Made::rule;
  target_ = true;
  colon_run_ = true;
  named_ = false;
  name_done_ = false;
  glued_ = false;
  export_ = false;
  word_n_ = 0;
  phase_ = Phase::head;
  if (!make_reads_ || !shell_reads_) shell_ = {};
}

// The head has more than a name before its first blank and no operator.
void MakefileReader::not_assignment() {
  if (target_) {
    phase_ = Phase::rule;
    return;
  }
  phase_ = Phase::other;
  if (define_) {
    made_ = Made::define;
    return;
  }
  if (undefine_ || export_) {
    made_ = Made::ends_rule;
    return;
  }
  switch (first_) {
    case Word::cond_open:
      ++conditionals_;
      return;
    case Word::cond_close:
      if (conditionals_ > 0) --conditionals_;
      return;
    case Word::cond_else:
      return;
    case Word::ends_rule:
      made_ = Made::ends_rule;
      return;
    default:
      phase_ = Phase::seek;
      return;
  }
}

void MakefileReader::start_recipe() {
  phase_ = Phase::other;
  if (shell_reads_) return;
  shell_ = {};
  shell_reads_ = true;
}

void MakefileReader::body_word() {
  if (phase_ != Phase::body_start) return;
  if (word_n_ == 0) return;  // blanks before the first word
  Word w = word_n_ <= word_.size() ? word_of(word_.data(), word_n_) : Word::none;
  word_n_ = 0;
  phase_ = Phase::body;
  if (w == Word::define) {
    ++defines_;
  } else if (w == Word::endef && --defines_ == 0) {
    phase_ = Phase::other;
  }
}

void MakefileReader::finish_head() {
  if (phase_ == Phase::body_start) {
    body_word();
    if (phase_ == Phase::body_start) phase_ = Phase::body;  // a blank line
    return;
  }
  if (phase_ != Phase::head) return;
  if (!head_break()) {
    if (phase_ == Phase::head) phase_ = Phase::rule;  // "t:" ends the line
    return;
  }
  if (target_) {
    phase_ = Phase::rule;
    return;
  }
  if (named_ || define_ || undefine_ || export_) not_assignment();
  if (phase_ == Phase::seek) phase_ = Phase::other;
}

void MakefileReader::set_context(Context c) {
  if (conditionals_ == 0) {
    context_ = c;
  } else if (context_ != c) {
    // Read in one branch of a conditional, not in another.
    context_ = Context::maybe;
  }
}

void MakefileReader::end_logical_line() {
  if (!make_reads_) return;
  finish_head();
  switch (made_) {
    case Made::nothing:
      break;
    case Made::assignment:
      set_context(Context::none);
      if (recipe_prefix_) {
        if (conditionals_ > 0 || recipe_first_ == 256 || (op_ != '=' && op_ != ':')) {
          lost_ = true;
          lost_at(line_);
        } else {
          prefix_ = recipe_first_ < 0 ? '\t' : static_cast<unsigned char>(recipe_first_);
        }
      }
      break;
    case Made::target_variable:
    case Made::ends_rule:
      set_context(Context::none);
      break;
    case Made::define:
      set_context(Context::none);
      defines_ = 1;
      break;
    case Made::rule:
      set_context(Context::rule);
      break;
  }
}

bool MakefileReader::keeps() const {
  if (lost_) return true;
  bool keep = false;
  if (make_reads_) {
    keep = (phase_ == Phase::value && line_text_) || phase_ == Phase::body ||
           phase_ == Phase::body_start;
  }
  if (shell_reads_) keep = keep || shell_.keeps();
  return keep;
}

LineReader::End MakefileReader::verdict() const {
  if (lost_) return End::keep;
  if (!run_) return End::trim;
  // A trim leaves the text before the run and the run's CRs, of which make
  // drops one before the LF: a backslash left last joins the line with the
  // next.
  if (text_backslash_ && run_crs_ < 2) return End::keep;
  // A CR that a blank or TAB follows is make's text, which a trim would
  // make the CR that make drops.
  if (run_cr_) return End::keep;
  return keeps() ? End::keep : End::trim;
}

LineReader::Verdict MakefileReader::line_end() {
  held_n_ = 0;  // what only blanks, TABs and CRs follow to the LF
  bool empty = at_line_start_;
  bool continues = text_backslash_ && !run_ && run_crs_ < 2;
  if (!empty && phase_ == Phase::body_start) finish_head();
  End end = verdict();
  bool maybe = both_ways_ && !continues;
  if (continues) {
    // Make joins the lines with a blank, and drops the blanks that start
    // the next.
    line_text_ = false;
    if (make_reads_) {
      if (backslashes_ > 0) --backslashes_;
      make_blank();
    }
  } else {
    if (!empty || continued_) end_logical_line();
    if (maybe) context_ = context_ == Context::rule ? Context::rule : Context::maybe;
    // What the next logical line starts with.
    refs_ = {};
    made_ = Made::nothing;
    first_ = Word::none;
    target_ = colon_run_ = semicolon_ = value_text_ = line_text_ = false;
    define_ = undefine_ = export_ = named_ = name_done_ = glued_ = false;
    colons_ = 0;
    pending_ = op_ = 0;
    backslashes_ = 0;
    recipe_prefix_ = false;
    recipe_first_ = -1;
    word_n_ = 0;
    if (phase_ != Phase::body && phase_ != Phase::body_start && defines_ == 0) {
      phase_ = Phase::start;
    }
    shell_reads_ = false;
    make_reads_ = true;
    both_ways_ = false;
  }
  if (shell_reads_ || !continues) shell_.line_end(continues);
  continued_ = continues;
  at_line_start_ = true;
  skip_prefix_ = false;
  backslash_ = text_backslash_ = gap_ = run_ = run_cr_ = false;
  run_crs_ = 0;
  ++line_;
  return {end, false};
}

LineReader::End MakefileReader::finish() {
  // A CR at the very end is read as the one of a CR LF: the Tidier may add
  // the LF, and a second run must find nothing to do.
  held_n_ = 0;
  if (phase_ == Phase::body_start && !at_line_start_) finish_head();
  return verdict();
}

}  // namespace blanktidy
