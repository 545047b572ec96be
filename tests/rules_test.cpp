// The names that choose a file's language.
#include "blanktidy/rules.h"

#include <gtest/gtest.h>

namespace {

using blanktidy::Language;

TEST(LanguageFor, Names) {
  for (const char* name : {"a.c", "dir.md/x.c", "dir.h/x.c"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::c) << name;
  }
  EXPECT_EQ(blanktidy::language_for("a.h"), Language::c_or_cpp);
  for (const char* name :
       {"a.cc", "a.cp", "a.cpp", "a.cxx", "a.c++", "a.C", "a.CPP", "a.hh", "a.H", "a.hp", "a.hpp",
        "a.HPP", "a.hxx", "a.h++", "a.inl", "a.ipp", "a.tpp", "a.tcc"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::cpp) << name;
  }
  for (const char* name : {"README.md", "a.markdown", "x.c/README.md", "README.MD", "a.Markdown"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::markdown) << name;
  }
  for (const char* name :
       {"a.Cpp", "a.HH", "Makefile", "a.c.orig", "c", ".c", "a.mdx", "dir.c/x"}) {
    EXPECT_EQ(blanktidy::language_for(name), Language::other) << name;
  }
}

}  // namespace
