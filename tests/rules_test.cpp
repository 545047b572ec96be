// The names that choose a file's language, and what a blob's smudge takes
// from its .editorconfig (the other rules are shown through the program, in
// editorconfig_rules.sh).
#include "blanktidy/rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

using blanktidy::Language;
using blanktidy::Mode;

TEST(LanguageFor, Names) {
  // Folder names carry decoys: dir.md/x.c and dir.h/x.c are still C, so the extension must come
  // from the last path component.
  for (const char* name : {"a.c", "dir.md/x.c", "dir.h/x.c"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::c) << name;
  }
  // A .h name cannot tell C from C++, so it gets a value of its own under which both readings have
  // to hold.
  EXPECT_EQ(blanktidy::language_for("a.h"), Language::c_or_cpp);
  // Case decides here: a.C and a.H are C++, while a.c is C and a.h is either.
  for (const char* name :
       {"a.cc", "a.cp", "a.cpp", "a.cxx", "a.c++", "a.C", "a.CPP", "a.hh", "a.H", "a.hp", "a.hpp",
        "a.HPP", "a.hxx", "a.h++", "a.inl", "a.ipp", "a.tpp", "a.tcc"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::cpp) << name;
  }
  // Markdown's extensions match in upper and mixed case too, unlike the C++ ones, where a.Cpp
  // below is refused.
  for (const char* name : {"README.md", "a.markdown", "x.c/README.md", "README.MD", "a.Markdown"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::markdown) << name;
  }
  // Near misses that must stay other: a suffix after the real extension (a.c.orig), a leading dot
  // that starts no extension (.c), a telling name that is only a folder (x/Makefile/a), and whole
  // names with something added (.bashrc.bak, makefile.txt).
  for (const char* name : {"a.Cpp", "a.HH", "a.c.orig", "c", ".c", "a.mdx", "dir.c/x", "a.PY",
                           "makefile.txt", "x/Makefile/a", ".bashrc.bak", "a.yaml~"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::other) << name;
  }
  // Two ways to a match: by extension, as in a.mk, and by the whole last component, as in
  // dir/Makefile or x/.bashrc.
  const std::pair<const char*, Language> names[] = {
      {"a.py", Language::python},
      {"SConstruct", Language::python},
      {"a.mjs", Language::javascript},
      {"a.jsx", Language::javascript},
      {"a.cts", Language::typescript},
      {"a.tsx", Language::tsx},
      {"a.go", Language::go},
      {"a.rs", Language::rust},
      {"a.bash", Language::shell},
      {"x/.bashrc", Language::shell},
      {"Dockerfile", Language::shell},
      {"a.yml", Language::yaml},
      {".clang-format", Language::yaml},
      {"a.mk", Language::makefile},
      {"GNUmakefile", Language::makefile},
      {"dir/Makefile", Language::makefile},
  };
  for (const auto& [name, language] : names) {
    EXPECT_EQ(blanktidy::language_for(name), language) << name;
  }
}

// A file of no telling name by its #! line: the interpreter's name, through
// env with its options and assignments, a version after it.
TEST(LanguageFor, FirstLine) {
  // For "env -S -u X A=1 python3 -O" the option -u takes X with it, A=1 is an assignment, and
  // python3 loses its version to give python. Only digits and dots count as a version: ksh93 is a
  // shell, shx is not. The #! must be the first two bytes, and a CR before the line end is no part
  // of the name.
  const std::pair<const char*, Language> lines[] = {
      {"#!/bin/sh\necho", Language::shell},
      {"#! /bin/bash -e", Language::shell},
      {"#!/usr/bin/env bash\r\n", Language::shell},
      {"#!/bin/ksh93", Language::shell},
      {"#!/usr/bin/env python3", Language::python},
      {"#!/usr/bin/python3.12 -u", Language::python},
      {"#!/usr/bin/env -S -u X A=1 python3 -O", Language::python},
      {"#!/usr/bin/env -i PATH=/bin node", Language::javascript},
      {"#!/usr/bin/make -f", Language::makefile},
      {"#!/usr/bin/perl", Language::other},
      {"#!/usr/bin/env", Language::other},
      {"#!", Language::other},
      {"# !/bin/sh", Language::other},
      {" #!/bin/sh", Language::other},
      {"#!/bin/shx", Language::other},
  };
  for (const auto& [line, language] : lines) {
    EXPECT_EQ(blanktidy::language_for_first_line(line), language) << line;
  }
}

// A smudge reverses the options' mode alone: an indent_style of the
// .editorconfig is for the clean, and the checkout keeps it; the trim the
// .editorconfig turns off stays off both ways.
TEST(RuleBook, SmudgeReversesTheOptionsAlone) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/rules_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The unnamed stream is closed at the end of this statement, so the file is complete before a
  // RuleBook reads it. root = true stops the search here; without it an .editorconfig in a parent
  // directory could change the results.
  std::ofstream(std::string(dir) + "/.editorconfig")
      << "root = true\n[*.c]\nindent_style = tab\ntab_width = 4\n"
         "[b.c]\ntrim_trailing_whitespace = false\n";
  // Neither file is created: the rules follow from the path alone. b.c matches both sections, a.c
  // only the first.
  const std::string a = std::string(dir) + "/a.c", b = std::string(dir) + "/b.c";
  blanktidy::Options plain;
  blanktidy::RuleBook by_editorconfig(plain);
  // The first argument is true for the clean and false for the smudge. The ASSERT guards the
  // dereferences of the optional below.
  ASSERT_TRUE(by_editorconfig.for_blob(true, a));
  EXPECT_EQ(by_editorconfig.for_blob(true, a)->mode, Mode::fold);
  EXPECT_EQ(by_editorconfig.for_blob(true, a)->stops.interval, 4u);
  // The default options hold no fold or expand to reverse, so the smudge gets no rules at all,
  // although the clean of the same path folds.
  EXPECT_FALSE(by_editorconfig.for_blob(false, a));

  // b.c is asked for with both sources speaking: the section [*.c] says tabs of width 4, the
  // options say expand at 2. The smudge must come out as a fold at 2, the reverse of the options,
  // with the 4 ignored.
  blanktidy::Options expand;
  expand.mode = Mode::expand;
  expand.stops.interval = 2;
  expand.strip_bit7 = true;
  blanktidy::RuleBook by_options(expand);
  std::optional<blanktidy::Rules> smudge = by_options.for_blob(false, b);
  ASSERT_TRUE(smudge);
  EXPECT_EQ(smudge->mode, Mode::fold);
  EXPECT_EQ(smudge->stops.interval, 2u);
  // A stripped bit 7 cannot be brought back, so the reverse direction leaves it out.
  EXPECT_FALSE(smudge->strip_bit7);
  EXPECT_FALSE(smudge->trim);
  EXPECT_FALSE(by_options.for_blob(false, std::string(dir) + "/notes.txt"));
  std::filesystem::remove_all(dir);
}

// An .editorconfig's indent_style folds or expands the indentation alone;
// --fold and --expand the whole line unless --indent-only, also for
// standard input and in both directions of git's filter.
TEST(RuleBook, IndentStyleSpeaksOfIndentation) {
  char dir[] = "/tmp/rules_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::ofstream(std::string(dir) + "/.editorconfig")
      << "root = true\n[*.c]\nindent_style = space\n";
  const std::string a = std::string(dir) + "/a.c";
  // Mode::trim asks for neither fold nor expand, which leaves the choice to indent_style; assume
  // gives standard input a path to look up.
  auto options = [](Mode mode, bool indent_only, std::string assume = "") {
    blanktidy::Options o;
    o.mode = mode;
    o.indent_only = indent_only;
    o.assume_filename = std::move(assume);
    return o;
  };
  enum class Ask { file, standard_input, smudge };
  // In the first two rows indent_only goes in false and comes out true, so it must come from the
  // .editorconfig. The --fold rows contradict indent_style = space, and the option wins. A smudge
  // swaps fold and expand but keeps indent_only as given.
  const struct {
    const char* name;
    blanktidy::Options options;
    Ask ask;
    Mode mode;
    bool indent_only;
  } cases[] = {
      {"indent_style", options(Mode::trim, false), Ask::file, Mode::expand, true},
      {"indent_style, standard input by name", options(Mode::trim, false, a), Ask::standard_input,
       Mode::expand, true},
      {"--fold", options(Mode::fold, false), Ask::file, Mode::fold, false},
      {"--fold --indent-only", options(Mode::fold, true), Ask::file, Mode::fold, true},
      {"--expand --indent-only, standard input", options(Mode::expand, true), Ask::standard_input,
       Mode::expand, true},
      {"--fold --indent-only, smudge", options(Mode::fold, true), Ask::smudge, Mode::expand, true},
      {"--expand, smudge", options(Mode::expand, false), Ask::smudge, Mode::fold, false},
  };
  for (const auto& c : cases) {
    blanktidy::RuleBook book(c.options);
    // for_file and for_standard_input wrap the optional in a result with a rules member; for_blob
    // returns it directly.
    std::optional<blanktidy::Rules> rules = c.ask == Ask::file ? book.for_file(a).rules
                                            : c.ask == Ask::smudge
                                                ? book.for_blob(false, a)
                                                : book.for_standard_input().rules;
    ASSERT_TRUE(rules) << c.name;
    EXPECT_EQ(rules->mode, c.mode) << c.name;
    EXPECT_EQ(rules->indent_only, c.indent_only) << c.name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
