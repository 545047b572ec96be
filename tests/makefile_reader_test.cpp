// What the Makefile reader keeps, as a table of cases fed to the Tidier
// whole, byte by byte and in random pieces. GNU make's own reading of each
// kind of line is checked over real makefiles by makefile_oracle.py.
#include <gtest/gtest.h>

#include <string>

#include "blanktidy/languages/languages.h"
#include "blanktidy/languages/makefile.h"
#include "tidy_all_ways.h"

namespace {

using blanktidy::Language;
using blanktidy::Mode;
using blanktidy::Rules;
using testing_support::tidy_all_ways;

// One row of a table. Blanks at a line end that appear in both in and want are ones the reader
// must keep; those in in alone must go.
struct Case {
  const char* name;
  // C++ undoes its own escapes first, so four backslashes in a row's source are two in the
  // makefile, and \t is a real TAB.
  std::string in;
  std::string want;
};

// Takes a pointer range, end excluded, so that tables of any length share it and a new row needs
// no count changed.
void run(const Case* begin, const Case* end) {
  // Trim mode drops blanks at line ends, so whatever blanks a result still has there were held
  // back by the reader.
  const Rules rules{Mode::trim, {}, false, Language::makefile};
  for (const Case* c = begin; c != end; ++c) {
    // EXPECT, not ASSERT, so a failing row is reported by its name and the rows after it still
    // run.
    EXPECT_EQ(tidy_all_ways(rules, c->in), c->want) << c->name;
  }
}

// A variable's value keeps its blanks to the line end, or to a comment.
TEST(MakefileReader, Values) {
  // In "A = a  # c  " the two blanks before the # stay and the two after c go, since they end a
  // comment and not the value. One backslash before a # makes it part of the value, so the line's
  // last blanks stay; two are an escaped backslash, the # starts a comment and the blanks go.
  const Case cases[] = {
      {"every flavour", "A = a  \nB := b \nC ::= c\t\nD :::= d  \nE ?= e  \nF += f  \nG != g  \n",
       "A = a  \nB := b \nC ::= c\t\nD :::= d  \nE ?= e  \nF += f  \nG != g  \n"},
      {"no blank around the operator", "A=a  \nB+=b  \nC:=c  \n", "A=a  \nB+=b  \nC:=c  \n"},
      {"modifiers",
       "override A = a  \nexport B := b  \nprivate C ?= c  \nexport override D = d  \n",
       "override A = a  \nexport B := b  \nprivate C ?= c  \nexport override D = d  \n"},
      {"a keyword as the name", "export = 1  \nifeq := 2  \ninclude=3  \n",
       "export = 1  \nifeq := 2  \ninclude=3  \n"},
      {"a reference in the name", "$(P)_X = a  \n${Q} += b  \n", "$(P)_X = a  \n${Q} += b  \n"},
      {"target and pattern variables", "t: A = a  \n%.o: override B += b  \nu v: export C := c  \n",
       "t: A = a  \n%.o: override B += b  \nu v: export C := c  \n"},
      {"blanks before the value are not its own", "A =   \nB :=\t\nt: C =  \n",
       "A =\nB :=\nt: C =\n"},
      {"a comment ends the value", "A = a  # c  \nB = # c  \n", "A = a  # c\nB = # c\n"},
      {"an escaped # is the value's", "A = a\\#b  \nB = a\\\\#b  \n", "A = a\\#b  \nB = a\\\\#b\n"},
      {"a # inside a reference is no comment", "A = $(shell echo '#')  \nB = ${x #}  \n",
       "A = $(shell echo '#')  \nB = ${x #}  \n"},
      {"$$( is no reference", "A = $$(x # c)  \n", "A = $$(x # c)\n"},
      {"after a target variable's ;, # is the value's", "t: A = a ; b # c  \nu: B = a # c ; d  \n",
       "t: A = a ; b # c  \nu: B = a # c ; d\n"},
      {"continued", "A = a \\\n  b  \nB = \\\n  c  \n", "A = a \\\n  b  \nB = \\\n  c  \n"},
      {"a continued line of blanks is dropped by make", "A = a \\\n\t\t\n", "A = a \\\n\n"},
      {"the name goes on past a backslash", "A \\\n = a  \n", "A \\\n = a  \n"},
  };
  run(std::begin(cases), std::end(cases));
}

// Every line of a define is its value, up to the endef that closes it.
TEST(MakefileReader, Defines) {
  // The nested row shows that defines are counted: the first endef closes only B, so " y  " is
  // still A's text and keeps its blanks, while "z  " after the second endef loses them. The line
  // of the closing endef is itself trimmed, but one that closes nothing, such as "endef# c  ", is
  // body text and stays whole.
  const Case cases[] = {
      {"the body", "define D  \n  a  \n   \n\n# c  \nendef  \nx  \n",
       "define D\n  a  \n   \n\n# c  \nendef\nx\n"},
      {"with an operator and modifiers", "override define D :=  \na  \nendef\n",
       "override define D :=\na  \nendef\n"},
      {"nested", "define A\ndefine B\n x  \nendef\n y  \nendef\nz  \n",
       "define A\ndefine B\n x  \nendef\n y  \nendef\nz\n"},
      {"a recipe-prefixed endef is the body's", "define A\n\tendef  \nendef\n",
       "define A\n\tendef  \nendef\n"},
      {"endef must be a word of its own", "define A\nendef# c  \nendefs  \nendef\n",
       "define A\nendef# c  \nendefs  \nendef\n"},
  };
  run(std::begin(cases), std::end(cases));
}

// Rules, directives and comments are trimmed, except where a trim would make
// something else of the line.
TEST(MakefileReader, Trimmed) {
  // After "all: a" and one backslash, dropping the two blanks would put the backslash right before
  // the LF and make it a continuation, so they stay. With two backslashes there is nothing to join
  // and they go. Likewise "a \r \n" stays whole, but "a \r\r\n" loses the blank before its CRs and
  // keeps both CRs.
  const Case cases[] = {
      {"rules", "all: a b  \nt:: a  \na.o: %.o: %.c  \nx y &: z  \n",
       "all: a b\nt:: a\na.o: %.o: %.c\nx y &: z\n"},
      {"directives",
       "include a.mk  \nifeq ($(X),1)  \nelse  \nendif  \nvpath %.c src  \nexport X  \n"
       "undefine Y  \n",
       "include a.mk\nifeq ($(X),1)\nelse\nendif\nvpath %.c src\nexport X\nundefine Y\n"},
      {"comments and blank lines", "# c  \n  \n\t\n", "# c\n\n\n"},
      {"a line make reads as nothing", "a b = c  \n$(eval $(R))  \n$   b = c  \n",
       "a b = c\n$(eval $(R))\n$   b = c\n"},
      {"a trim that would join the line with the next", "all: a \\  \n# c \\ \nb\n",
       "all: a \\  \n# c \\ \nb\n"},
      {"an even number of backslashes joins nothing", "all: a \\\\  \n", "all: a \\\\\n"},
      {"CR LF", "A = a  \r\nall: a  \r\n", "A = a  \r\nall: a\r\n"},
      {"a CR after a backslash that a trim would leave before the LF",
       "all: a\\\r \nb: c\\ \r \nd\n", "all: a\\\r \nb: c\\ \r \nd\n"},
      {"a CR that a blank follows is make's text: a trim would make it the one make drops",
       "all: a \r \nb: c\r\t\r\n", "all: a \r \nb: c\r\t\r\n"},
      {"CRs right before the LF go as the blanks do", "all: a \r\r\nb: c \r\n",
       "all: a\r\r\nb: c\r\n"},
      {"the end of the file", "A = a  ", "A = a  "},
      {"the end of the file in a rule", "all: a  ", "all: a"},
      {"a CR at the very end is read as a CR LF's", "all: a \r", "all: a\r"},
  };
  run(std::begin(cases), std::end(cases));
}

// Recipes are shell text: trimmed but where a quote is open at the line end
// or the shell cannot be followed.
TEST(MakefileReader, Recipes) {
  // State carries from one recipe line to the next: after "echo 'a  " the quote is open and the
  // blanks stay, and once "b'" closes it the next blanks go. A # starts a shell comment only at
  // the start of a word, so the quote in "a#'" opens a string while the one in "# it's" does not.
  // In the conditional row a TAB line may be recipe or make's own, so blanks go only where both
  // readings allow it.
  const Case cases[] = {
      {"outside quotes", "all:\n\techo a   \n\t@-echo b\t\n", "all:\n\techo a\n\t@-echo b\n"},
      {"a quote open at the line end", "all:\n\techo 'a  \n\tb'  \n\techo \"c \\\"  \n\td\"  \n",
       "all:\n\techo 'a  \n\tb'\n\techo \"c \\\"  \n\td\"\n"},
      {"an escaped quote opens nothing", "all:\n\techo \\' a  \n", "all:\n\techo \\' a\n"},
      {"$'...' takes escapes", "all:\n\techo $$'a\\'  \n\tb'  \n",
       "all:\n\techo $$'a\\'  \n\tb'\n"},
      {"a shell comment", "all:\n\t# don't  \n\techo a  # it's  \n\techo a#'  \n\tb'  \n",
       "all:\n\t# don't\n\techo a  # it's\n\techo a#'  \n\tb'\n"},
      {"a make reference hides its quotes", "all:\n\techo $(subst ',,$(X))  \n",
       "all:\n\techo $(subst ',,$(X))\n"},
      {"a here-document keeps the recipe", "all:\n\tcat <<EOF  \n\tx  \nEOF\nb: c  \n",
       "all:\n\tcat <<EOF  \n\tx  \nEOF\nb: c\n"},
      {"a command substitution inside double quotes", "all:\n\techo \"$$(echo \")\" a  \n",
       "all:\n\techo \"$$(echo \")\" a  \n"},
      {"after the rule's ;", "t: a ; echo 'b  \n\tc'  \nu: ; echo d  \n",
       "t: a ; echo 'b  \n\tc'\nu: ; echo d\n"},
      {"comments and blank lines go on with the recipe", "t:\n\n# c\n\techo 'a  \n\tb'\n",
       "t:\n\n# c\n\techo 'a  \n\tb'\n"},
      {"with no rule before, a TAB starts a line of make's",
       "A = 1\n\tB = a  \nt:\n\techo a  \nC = 1\n\tD = b  \n",
       "A = 1\n\tB = a  \nt:\n\techo a\nC = 1\n\tD = b  \n"},
      {"a rule inside a conditional: both readings",
       "ifdef A\nt:\nendif\n\tB = b  \n\techo b  \n\tdefine D\n\tx  \nendef\n",
       "ifdef A\nt:\nendif\n\tB = b  \n\techo b\n\tdefine D\n\tx  \nendef\n"},
      {".RECIPEPREFIX", ".RECIPEPREFIX = >\nt:\n>echo 'a  \n>b'  \n\tC = c  \n",
       ".RECIPEPREFIX = >\nt:\n>echo 'a  \n>b'\n\tC = c  \n"},
      {"a .RECIPEPREFIX it cannot read keeps everything", ".RECIPEPREFIX = $(P)\nall: a  \n",
       ".RECIPEPREFIX = $(P)\nall: a  \n"},
  };
  run(std::begin(cases), std::end(cases));
}

// Drives the reader directly, without the Tidier, to see the line it reports. The Recipes table
// has the same .RECIPEPREFIX line followed without loss; here it stands inside an open ifdef.
TEST(MakefileReader, SaysWhereItIsLost) {
  blanktidy::MakefileReader reader;
  for (std::string_view line : {"A = 1", "ifdef X", ".RECIPEPREFIX = >"}) {
    reader.text(reinterpret_cast<const unsigned char*>(line.data()), line.size());
    // The text passed holds no LF, so each line's end has to be told apart from it, after its
    // text.
    reader.line_end();
  }
  // The .RECIPEPREFIX line is the third one fed, counting from 1.
  EXPECT_EQ(reader.lost_from(), 3u);
}

}  // namespace
