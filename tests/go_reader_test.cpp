// Go's line ends through the Tidier: blanks stay inside raw strings, the
// one literal a line end may cut, and go everywhere else. go_oracle checks
// the same against go/scanner on real code.
#include <gtest/gtest.h>

#include "tidy_all_ways.h"

namespace {

TEST(GoReader, Table) {
  testing_support::check_reader_table(
      blanktidy::Language::go,
      {
          {"code and the end of the file", "x := 1  \ny()\t\n  ", "x := 1\ny()\n"},
          {"a raw string keeps its lines, CRs too", "s := `a  \nb\t\r\nc`  \n",
           "s := `a  \nb\t\r\nc`\n"},
          {"quotes do not end a raw string", "s := `\"'  \n\\`  \nx  \n", "s := `\"'  \n\\`\nx\n"},
          {"comments are trimmed", "// a  \n/* b  \nc `  \n*/ d  \n/**/ e  \n",
           "// a\n/* b\nc `\n*/ d\n/**/ e\n"},
          {"a backquote in a comment opens nothing", "// `  \nx  \n/* ` */ y  \n",
           "// `\nx\n/* ` */ y\n"},
          {"nor in a string or a rune", "s := \"`\\\"`\"  \nr := '`'  \nq := '\\''  \nx  \n",
           "s := \"`\\\"`\"\nr := '`'\nq := '\\''\nx\n"},
          {"a slash and a star apart open no comment", "a := b / *p  \nc := `  \n`\n",
           "a := b / *p\nc := `  \n`\n"},
          {"a string a line end cuts: kept from there", "a  \ns := \"x  \ny  \n",
           "a\ns := \"x  \ny  \n"},
          {"a rune likewise, after an escape too", "r := '\\  \nx  \n", "r := '\\  \nx  \n"},
          {"an unclosed raw string keeps the end", "a  \nb := `c  \nd  ", "a\nb := `c  \nd  "},
          {"an unclosed comment does not", "/* a  \nb  ", "/* a\nb"},
      });
}

}  // namespace
