// The attributes resolver against git check-attr -a: for every path of a
// fixture work tree (nested .gitattributes, macros in the top file, the
// global file and info/attributes, a macro where it is not allowed, set,
// unset, unspecified and values, "**", anchored and unanchored patterns, a
// pattern that ends in '/', quoted patterns, a negative pattern and an
// invalid name that git ignores, a .gitattributes that is a link) both must
// give the same attributes, with the global file named by core.attributesFile
// and found in $XDG_CONFIG_HOME.
#include "blanktidy/gitattributes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program.h"

namespace {

namespace fs = std::filesystem;
using blanktidy::Attributes;
using blanktidy::AttributeValue;

// git as found on the PATH; empty if it is not there.
std::string git_program() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', at), dirs.size());
    std::string candidate = dirs.substr(at, end - at) + "/git";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

std::string shown(const AttributeValue& v) {
  switch (v.state) {
    case AttributeValue::State::set:
      return "set";
    case AttributeValue::State::unset:
      return "unset";
    case AttributeValue::State::unspecified:
      return "unspecified";
    case AttributeValue::State::value:
      return v.value;
  }
  return "?";
}

std::string shown(const Attributes& a) {
  std::string s;
  for (const auto& [name, value] : a.list) s += name + "=" + shown(value) + " ";
  return s;
}

class GitAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "gitattributes_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = fs::canonical(tmpl).string();
    top_ = root_ + "/repo";
    fs::create_directories(top_);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/xdg").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("GIT_ATTR_NOSYSTEM", "1", 1);
    unsetenv("GIT_CONFIG_GLOBAL");
    unsetenv("GIT_DIR");
    unsetenv("GIT_WORK_TREE");
    git_ = git_program();
    if (!git_.empty() && testing_support::run_program({git_, "-C", top_, "init", "-q"}).status != 0)
      git_.clear();
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& path, const std::string& text) {
    fs::path p = fs::path(root_) / path;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  // git's attributes of each path, as NAME=VALUE in the order of the names.
  std::map<std::string, std::string> git_check_attr(const std::vector<std::string>& paths) {
    std::string input;
    for (const std::string& p : paths) input += p + '\0';
    testing_support::RunOptions options;
    options.input = input;
    testing_support::Run r = testing_support::run_program(
        {git_, "-C", top_, "check-attr", "-a", "-z", "--stdin"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::map<std::string, std::string>> by_path;
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t nul; (nul = r.out.find('\0', at)) != std::string::npos; at = nul + 1) {
      fields.push_back(r.out.substr(at, nul - at));
    }
    for (std::size_t i = 0; i + 3 <= fields.size(); i += 3) {
      by_path[fields[i]][fields[i + 1]] = fields[i + 2];
    }
    std::map<std::string, std::string> result;
    for (const std::string& p : paths) {
      std::string s;
      for (const auto& [name, value] : by_path[p]) s += name + "=" + value + " ";
      result[p] = s;
    }
    return result;
  }

  void expect_same(const std::vector<std::string>& paths) {
    std::map<std::string, std::string> git = git_check_attr(paths);
    blanktidy::GitAttributes attributes;
    for (const std::string& p : paths) {
      EXPECT_EQ(shown(attributes.lookup(top_ + "/" + p)), git[p]) << p;
    }
  }

  std::string root_, top_;
  std::string git_;
};

TEST_F(GitAttributesTest, AsGitCheckAttr) {
  if (git_.empty()) GTEST_SKIP() << "git not found";
  write("repo/.gitattributes",
        "# a comment\n"
        "[attr]crlf-text text eol=crlf -diff\n"
        "[attr]nested crlf-text whitespace=-blank-at-eol\n"
        "[attr]loop-a loop-b\n"
        "[attr]loop-b loop-a\n"
        "\t*.c whitespace=indent,trail,space diff=cpp  \r\n"
        "*.bin binary\n"
        "*.txt text\n"
        "docs/*.md -text\n"
        "/anchored.c crlf-text\n"
        "sub/**/deep.c nested\n"
        "**/star.c foo=bar\n"
        "a/**/b.c between\n"
        "dir/ dironly\n"
        "dironly dironly\n"
        "\"quoted name.c\" quoted\n"
        "\"q\\\"x\\101.c\"after unquoted-close\n"
        "\"bad\\q.c\" bad-escape\n"
        "notes.txt !text\n"
        "*.h -whitespace\n"
        "\\!bang.c bang\n"
        "!negative.c neg\n"
        "invalid.c in%valid ok\n"
        "invalid.c -=x\n"
        "keep.c binary\n"
        "keep.c text\n"
        "minus.c -binary\n"
        "value.c binary=yes\n"
        "loop.c loop-a\n"
        "eq.c a=b=c -u=v !w=x\n"
        "[attr] pattern-attr\n"
        "*.[ch]pp cpp\n"
        "[a-c]?.x class\n"
        "*.c~ ~ignored-name\n"
        "[attr]dup top-dup\n"
        "[attr]dup2 top-dup2\n"
        "dup.c dup dup2\n");
  write("repo/sub/.gitattributes",
        "[attr]notallowed text\n"
        "sub.c notallowed\n"
        "*.c -whitespace\n"
        "x/*.c eol=lf\n"
        "/top.c toponly\n"
        "deep.c !nested\n"
        "*.bin -binary\n");
  write("repo/sub/x/.gitattributes", "* crlf-text\ny/ ydir\n");
  write("repo/sub/x/y/.gitattributes", "*.c -text\n");
  write("repo/.git/info/attributes",
        "info.c -text\n*.txt eol=lf\n[attr]infomacro gmacro\n"
        "[attr]dup2 info-dup2\n");
  write("global-attributes",
        "global.c globalattr\n*.c lowest=1\n[attr]gmacro foo\ngm.c gmacro\n"
        "im.c infomacro\n*.c diff=global\n[attr]dup global-dup\n");
  write("link-target", "* linked\n");
  fs::create_directories(top_ + "/linked");
  fs::create_symlink(root_ + "/link-target", top_ + "/linked/.gitattributes");

  const std::vector<std::string> paths = {
      "a.c",         "a.bin",        "a.txt",          "notes.txt",
      "docs/a.md",   "docs/x/a.md",  "anchored.c",     "sub/anchored.c",
      "sub/deep.c",  "sub/x/deep.c", "sub/x/y/deep.c", "star.c",
      "s/t/star.c",  "a/b.c",        "a/x/y/b.c",      "ab.c",
      "dir",         "dir/f",        "dironly",        "quoted name.c",
      "q\"xA.c",     "bad\\q.c",     "\"bad\\q.c\"",   "h.h",
      "!bang.c",     "negative.c",   "!negative.c",    "invalid.c",
      "keep.c",      "minus.c",      "value.c",        "loop.c",
      "eq.c",        "[attr]",       "a.cpp",          "a.hpp",
      "ab.x",        "dd.x",         "a.c~",           "sub/sub.c",
      "sub/top.c",   "top.c",        "sub/x/top.c",    "sub/a.bin",
      "sub/x/a.txt", "sub/x/y/z.c",  "sub/x/y/f",      "info.c",
      "global.c",    "gm.c",         "im.c",           "dup.c",
      "linked/f.c",  "linked/x"};
  ASSERT_EQ(testing_support::run_program(
                {git_, "-C", top_, "config", "core.attributesFile", root_ + "/global-attributes"})
                .status,
            0);
  expect_same(paths);

  // The default global file, and nothing from core.attributesFile.
  ASSERT_EQ(
      testing_support::run_program({git_, "-C", top_, "config", "--unset", "core.attributesFile"})
          .status,
      0);
  write("xdg/git/attributes", "*.txt xdg\n[attr]xm -text\nxm.c xm\n");
  expect_same({"a.txt", "notes.txt", "xm.c", "global.c", "a.c"});
}

// A .gitattributes in a directory reached through a link is not read (git
// would; the files there are not tidied either), nor one outside a work
// tree; a work tree below another is a work tree of its own.
TEST_F(GitAttributesTest, WhereNoneApply) {
  if (git_.empty()) GTEST_SKIP() << "git not found";
  write("repo/.gitattributes", "* outer\n");
  write("repo/real/.gitattributes", "* inner\n");
  fs::create_directory_symlink(top_ + "/real", top_ + "/via");
  write("plain/.gitattributes", "* nothing\n");
  fs::create_directories(top_ + "/nested/.git");
  write("repo/nested/.gitattributes", "* nested\n");
  blanktidy::GitAttributes attributes;
  EXPECT_EQ(shown(attributes.lookup(top_ + "/real/f")), "inner=set outer=set ");
  EXPECT_EQ(shown(attributes.lookup(top_ + "/via/f")), "outer=set ");
  EXPECT_EQ(shown(attributes.lookup(root_ + "/plain/f")), "");
  EXPECT_EQ(shown(attributes.lookup(top_ + "/nested/f")), "nested=set ");
  // Relative paths, from the directory current when it was made.
  ASSERT_EQ(chdir(top_.c_str()), 0);
  blanktidy::GitAttributes here;
  EXPECT_EQ(shown(here.lookup("real/./f")), "inner=set outer=set ");
  EXPECT_EQ(shown(here.lookup("x/../f")), "outer=set ");
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
