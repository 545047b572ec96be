// Makefiles read as GNU make reads them, for the Tidier: what becomes of
// the blanks and TABs at the end of each line.
//
// They are kept where make keeps them: at the end of a variable's value (of
// every flavour, `=`, `:=`, `::=`, `:::=`, `?=`, `+=`, `!=`, after `override`,
// `export`, `private`, and a target's or pattern's own variables, `t: X = a`),
// which a comment ends (the blanks before `#` are the value's, those at the
// end of the comment are not); on every line of a `define` up to its `endef`;
// and in a recipe (shell text) where a quote is open at the line end or where
// the reader cannot follow the shell (a here-document, a command substitution
// inside double quotes). A trim that would leave a backslash last, which
// would join the line with the next, keeps them, and so does one that would
// leave a CR last that make reads as text. Everywhere else they go: rule
// lines, directives (include, conditionals, vpath, export), comments, blank
// lines, a value's blanks before its first byte, and the end of a recipe
// line outside quotes.
//
// Whether a line that starts with the recipe prefix (a TAB, or what
// .RECIPEPREFIX sets) is a recipe depends on the rule before it, which a
// conditional may or may not have read: where the reader cannot tell, it
// reads such a line both ways and keeps what either keeps. A .RECIPEPREFIX
// that it cannot read (a reference, or set inside a conditional) makes it
// keep everything from there on. Its memory is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "blanktidy/languages/line_reader.h"

namespace blanktidy {

class MakefileReader final : public LineReader {
 public:
  void text(const unsigned char* p, std::size_t n) override;
  void blanks(std::uint64_t n) override;
  void tab() override;
  void cr() override;
  Verdict line_end() override;
  End finish() override;

 private:
  // Make's references in a line ($(...), ${...}, $x), skipped over as make
  // skips them when it looks for a comment, a semicolon or an assignment.
  struct Refs {
    enum Kind : std::uint8_t {
      kPlain,   // a byte outside references
      kRef,     // a byte of a reference (or the $ that starts one)
      kDollar,  // the second $ of $$: a $ for the shell
    };
    bool dollar = false;
    char open = 0;
    char close = 0;
    std::uint64_t depth = 0;
    Kind step(unsigned char c);
    // Whether a blank is a reference's.
    bool blank();
  };

  // The shell's reading of a recipe, as far as its quotes go.
  struct Shell {
    enum Quote : std::uint8_t { kNone, kSingle, kDouble, kAnsi };
    Quote quote = kNone;
    bool unsure = false;     // not followed to the recipe's end: all kept
    bool comment = false;    // a shell comment, to the physical line's end
    bool word_start = true;  // the next byte starts a word
    bool prefix = true;      // in make's @, - and + before the command
    bool less = false;       // after < outside quotes
    bool dollar = false;     // after a shell $ ($$ in make)
    Refs refs;
    void byte(unsigned char c, bool escaped);
    void blank(bool escaped);
    void line_end(bool continued);
    bool keeps() const { return unsure || quote != kNone; }
  };

  enum class Phase : std::uint8_t {
    start,       // before the first word of a logical line
    head,        // its first words, up to what the line turns out to be
    seek,        // not an assignment: a rule if a colon comes
    value,       // a variable's value
    comment,     // a make comment
    rule,        // the rest of a rule line, after its target variable is ruled out
    other,       // a directive, or a line make reads as nothing of these
    body_start,  // the first word of a line of a define
    body,        // a line of a define
  };
  // Whether a line that starts with the recipe prefix is a recipe.
  enum class Context : std::uint8_t { none, rule, maybe };
  // What a line's first word makes of it.
  enum class Word : std::uint8_t {
    none,
    exports,   // export, unexport
    modifier,  // override, private
    define,
    undefine,
    cond_open,  // ifeq, ifneq, ifdef, ifndef
    cond_else,
    cond_close,  // endif
    ends_rule,   // include, -include, sinclude, vpath, load, -load
    endef,
  };
  // What a line was, for the lines after it.
  enum class Made : std::uint8_t { nothing, assignment, target_variable, rule, define, ends_rule };

  void byte(unsigned char c);
  void feed_byte(unsigned char c);
  void blank();
  void feed_blank();
  void hold(std::uint8_t what);
  void release();
  void line_start(unsigned char c);
  void make_byte(unsigned char c, bool escaped);
  void dispatch(unsigned char c, bool escaped, Refs::Kind kind);
  void head_byte(unsigned char c, bool escaped, Refs::Kind kind);
  void make_blank();
  bool head_break();
  void add_to_word(unsigned char c);
  void flush_backslashes();
  void end_word();
  void take_name();
  void op_found(char op);
  void colon_found();
  void not_assignment();
  void start_recipe();
  void body_word();
  void finish_head();
  void end_logical_line();
  void set_context(Context c);
  bool keeps() const;
  static Word word_of(const char* s, std::size_t n);
  End verdict() const;

  // The file.
  unsigned char prefix_ = '\t';  // the recipe prefix
  Context context_ = Context::none;
  std::uint64_t conditionals_ = 0;  // open ifeq, ifdef, ...
  std::uint64_t defines_ = 0;       // open defines
  std::uint64_t line_ = 1;
  bool lost_ = false;
  Shell shell_;

  // The logical line (physical lines joined by a backslash before the LF).
  Phase phase_ = Phase::start;
  bool make_reads_ = true;     // make reads it as a line of a makefile
  bool shell_reads_ = false;   // the shell reads it (a recipe)
  bool both_ways_ = false;     // it starts with the recipe prefix where that may be a recipe
  bool continued_ = false;     // the physical line goes on with the one before
  bool at_line_start_ = true;  // no byte of the physical line yet
  bool skip_prefix_ = false;   // make drops the recipe prefix that starts it
  Refs refs_;
  Made made_ = Made::nothing;
  Word first_ = Word::none;  // the first word, if it is a word of its own
  bool target_ = false;      // the head after a rule's colon: a target variable?
  bool colon_run_ = false;   // just after that colon (a second one is ::)
  bool semicolon_ = false;   // a target variable's value after a ;
  bool value_text_ = false;  // the value has a byte
  bool line_text_ = false;   // on this physical line
  bool define_ = false;      // define before the name
  bool undefine_ = false;
  bool export_ = false;
  bool named_ = false;             // a word other than a modifier
  bool name_done_ = false;         // blanks after the name
  bool glued_ = false;             // the word goes on into an operator or colon
  std::uint8_t colons_ = 0;        // colons just before
  char pending_ = 0;               // +, ? or ! just before
  char op_ = 0;                    // the assignment's operator: = : + ? !
  std::uint64_t backslashes_ = 0;  // in the head, not yet read as part of a name
  bool recipe_prefix_ = false;     // it assigns .RECIPEPREFIX
  int recipe_first_ = -1;          // the first byte of that value (-1: none, 256: unknown)
  std::array<char, 16> word_{};
  std::size_t word_n_ = 0;  // bytes of the word (may exceed word_'s size)

  // The physical line's end.
  bool backslash_ = false;  // an odd number of backslashes ends its text
  bool gap_ = false;        // blanks or TABs since that text
  // What follows the text, held while it may be all up to the LF: CRs
  // (kHeldCr) and runs of blanks and TABs (1 or 2: as many as matter).
  static constexpr std::uint8_t kHeldCr = 0;
  std::array<std::uint8_t, 8> held_{};
  std::size_t held_n_ = 0;
  bool run_cr_ = false;          // a CR there that a blank or TAB follows
  bool run_ = false;             // blanks or TABs among what the Tidier may trim
  std::uint8_t run_crs_ = 0;     // CRs among them (2: more than one)
  bool text_backslash_ = false;  // an odd number of backslashes ends the text before them
};

}  // namespace blanktidy
