// The shell reader through the Tidier: which blanks at line ends a trim may
// take from a shell script. shell_oracle checks the same on real scripts
// against shfmt's syntax tree.
#include <gtest/gtest.h>

#include <string>

#include "blanktidy/languages/shell.h"
#include "tidy_all_ways.h"

namespace {

using blanktidy::Language;
using blanktidy::Mode;
using blanktidy::Rules;

struct Case {
  const char* name;
  std::string in;
  std::string want;
};

// Plain trimming; the fold and expand rules further down are copies of this with another mode.
const Rules kShell{Mode::trim, {}, false, Language::shell};

TEST(ShellReader, Table) {
  const Case cases[] = {
      {"between words and in comments", "a=1  \necho $a\t\n# it's  \n", "a=1\necho $a\n# it's\n"},
      {"a # inside a word is none", "echo a#b 'c  \nd'  \n", "echo a#b 'c  \nd'\n"},
      {"a # after $ or inside quotes is none", "echo $# \"#\" '  \n'x\n",
       "echo $# \"#\" '  \n'x\n"},
      {"single and double quotes across lines", "IFS=' \t\n'  \nx=\"a \nb\t\n\"  \n",
       "IFS=' \t\n'\nx=\"a \nb\t\n\"\n"},
      {"$'...' and a backslash inside it", "x=$'a\\' \nb'  \ny\n", "x=$'a\\' \nb'  \ny\n"},
      {"an escaped quote opens nothing", "echo \\' \\\"  \necho \"a\\\" \nb\"\n",
       "echo \\' \\\"\necho \"a\\\" \nb\"\n"},
      {"a backslash before the blanks", "echo a\\  \necho b\\\t\nc \\\\  \n",
       "echo a\\  \necho b\\\t\nc \\\\\n"},
      {"a line continuation", "echo a \\\n  b  \n", "echo a \\\n  b\n"},
      {"a CR among the blanks", "echo a \r\necho b\r  \necho c\\\r \n",
       "echo a \r\necho b\r  \necho c\\\r \n"},
      {"a delimiter line with a CR after it ends nothing", "cat <<E\nE\r\nx \nE\ny \n",
       "cat <<E\nE\r\nx \nE\ny\n"},
      {"here-document bodies", "cat <<EOF  \na  \n\t\nEOF\nb  \n", "cat <<EOF\na  \n\t\nEOF\nb\n"},
      {"a delimiter with blanks after it ends nothing", "cat <<EOF\nEOF  \nx  \nEOF\ny  \n",
       "cat <<EOF\nEOF  \nx  \nEOF\ny\n"},
      {"quoted delimiters", "cat <<'E F'\nE F \nE F\ncat <<\"G\"\nG \nG\ncat <<\\H\nH \nH\nz \n",
       "cat <<'E F'\nE F \nE F\ncat <<\"G\"\nG \nG\ncat <<\\H\nH \nH\nz\n"},
      {"<<- takes the TABs before the delimiter", "cat <<-X\n\ta \n\t\tX\nb \n",
       "cat <<-X\n\ta \n\t\tX\nb\n"},
      {"<< does not", "cat <<X\n\tX\na \nX\nb \n", "cat <<X\n\tX\na \nX\nb\n"},
      {"several on one line, in order", "cat <<A <<-B; x  \n1 \nA\n2 \n\tB\n3 \n",
       "cat <<A <<-B; x\n1 \nA\n2 \n\tB\n3\n"},
      {"the body starts after the quote that the line opens",
       "cat <<A; echo 'x \ny'  \nz \nA\nw \n", "cat <<A; echo 'x \ny'\nz \nA\nw\n"},
      {"a here-string; a shift: not followed", "cat <<< x  \ny=$((1 << 2))  \nz \n",
       "cat <<< x\ny=$((1 << 2))  \nz \n"},
      {"a here-document inside $(...)", "x=\"$(cat <<E\na \nE\n)\"  \nb \n",
       "x=\"$(cat <<E\na \nE\n)\"\nb\n"},
      {"$(...) inside double quotes", "x=\"$(echo \")\" a  \n)\" \ny \n",
       "x=\"$(echo \")\" a\n)\"\ny\n"},
      {"a comment inside $(...)", "x=\"$(: # \" )\n)\" \ny \n", "x=\"$(: # \" )\n)\"\ny\n"},
      {"backquotes inside double quotes", "x=\"`echo \\\"`\" \ny=\"`a  \n`\"\n",
       "x=\"`echo \\\"`\"\ny=\"`a  \n`\"\n"},
      {"parentheses inside $(...)", "x=\"$( (a) ; b=(1) ) \n\" y \nz \n",
       "x=\"$( (a) ; b=(1) ) \n\" y\nz\n"},
      {"${...} with quotes inside; one the shells part on: not followed",
       "x=${y:-'a \nb'} \n\"${y%'}'}\"  \n", "x=${y:-'a \nb'}\n\"${y%'}'}\"  \n"},
      {"${...} inside double quotes, quotes the shells agree on",
       "x=\"${y#'a'}\" \nx=\"${y//$'\\n'/ }\" \nz \n", "x=\"${y#'a'}\"\nx=\"${y//$'\\n'/ }\"\nz\n"},
      {"a case pattern's ) outside quotes", "case $x in a) echo 'b \n' ;; esac \ny \n",
       "case $x in a) echo 'b \n' ;; esac\ny\n"},
      {"a case inside $(...) inside quotes: not followed", "x=\"$(case a in a) ;; esac)\" \ny \n",
       "x=\"$(case a in a) ;; esac)\" \ny \n"},
      {"(( )) arithmetic", "for ((i=0; i<3; i++)); do \n  :  \ndone\n",
       "for ((i=0; i<3; i++)); do\n  :\ndone\n"},
      {"a heredoc without its end keeps the rest", "cat <<E\na \n", "cat <<E\na \n"},
      {"a backslash joins a body's line to the delimiter: not followed", "cat <<E\na\\\nE\nb \n",
       "cat <<E\na\\\nE\nb \n"},
      {"but not in a quoted one", "cat <<'E'\na\\\nE\nb \n", "cat <<'E'\na\\\nE\nb\n"},
      {"end of file", "echo a  ", "echo a"},
      {"end of file after a backslash", "echo a\\ ", "echo a\\ "},
  };
  for (const Case& c : cases) {
    // Pieces of one byte split operators such as <<- and a backslash from what follows it, so the
    // reader's state has to survive between calls.
    EXPECT_EQ(testing_support::tidy_all_ways(kShell, c.in), c.want) << c.name;
  }
}

// Where the reader cannot follow the script it keeps every line end from
// there on, and says from which line.
TEST(ShellReader, LostFrom) {
  struct Lost {
    const char* name;
    std::string in;
    // The line, counted from 1, on which the reader gave up; 0 when it followed the script to its
    // end.
    std::uint64_t line;
  };
  std::string nested;
  // Each copy opens a double quote and a substitution, and <= adds one copy to the rounded-down
  // half, so the openings exceed kDepth whether it is odd or even: 7 gives 4 copies with 8
  // openings, 8 gives 5 copies with 10.
  for (std::size_t i = 0; i <= blanktidy::ShellReader::kDepth / 2; ++i) nested += "\"$(";
  const Lost cases[] = {
      {"followed to the end", "echo 'a\nb' \"$(c)\" <<E\nE\n", 0},
      {"a delimiter that a line end cuts", "a\ncat <<'E\nF'\n", 2},
      {"an expansion in a delimiter", "cat <<$x\n", 1},
      {"dash ends $'...' at \\'", "\nx=$'\\''\n", 2},
      {"${ commands; }", "x=${ echo; }\n", 1},
      {"$(cat <<E) closed on its line", "x=$(cat <<E)\nE\n", 1},
      {"nested deeper than the reader holds", "\n" + nested, 2},
  };
  for (const auto& c : cases) {
    // This test drives the reader directly, without the Tidier, because lost_from is asked of the
    // reader itself.
    blanktidy::ShellReader reader;
    std::uint64_t line = 1;
    for (char ch : c.in) {
      if (ch == '\n') {
        // A line feed is announced by line_end and not passed to text, so the reader sees only the
        // bytes between line ends there.
        reader.line_end();
        ++line;
      } else {
        reader.text(reinterpret_cast<const unsigned char*>(&ch), 1);
      }
    }
    // The result is read only after finish, once the reader has been told that the input is over.
    reader.finish();
    EXPECT_EQ(reader.lost_from(), c.line) << c.name;
  }
}

// --fold and --expand change blanks and TABs between words and in comments,
// never inside quotes, a here-document's body or a run that a backslash
// escapes; the leading TABs of a <<- body stay.
TEST(ShellReader, FoldAndExpand) {
  Rules fold = kShell;
  fold.mode = Mode::fold;
  Rules expand = kShell;
  expand.mode = Mode::expand;
  const std::string eight(8, ' ');
  // Spaces and TABs are mixed on purpose: the cat line is indented with a TAB, the lines around
  // the here-document with blanks, and the body holds both.
  const std::string text = eight + "echo \"a" + eight + "b\"" + eight + "c\\" + eight + "d\n" +
                           "\tcat <<-E\n\t" + eight + "x\tz\n\tE\n" + eight + "# c" + eight + "d\n";
  // After b" the column is 25 and eight blanks lead to 33: a TAB to 32 and one blank. After "# c"
  // at 11 they lead to 19: a TAB to 16 and three blanks. The eight blanks after the backslash
  // stay, since a TAB in their place would be the escaped character instead of a blank.
  EXPECT_EQ(testing_support::tidy_all_ways(fold, text), "\techo \"a" + eight + "b\"\t c\\" + eight +
                                                            "d\n" + "\tcat <<-E\n\t" + eight +
                                                            "x\tz\n\tE\n\t# c\t   d\n");
  const std::string folded = testing_support::tidy_all_ways(fold, text);
  // This is not the text that went in: the TAB before cat is code and becomes eight blanks. The
  // TAB before the closing E must stay, because <<- removes only TABs; with blanks there the line
  // would no longer end the here-document.
  EXPECT_EQ(testing_support::tidy_all_ways(expand, folded),
            eight + "echo \"a" + eight + "b\"" + eight + "c\\" + eight + "d\n" + eight +
                "cat <<-E\n\t" + eight + "x\tz\n\tE\n" + eight + "# c" + eight + "d\n");
}

}  // namespace
