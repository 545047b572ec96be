// The .editorconfig resolver against the EditorConfig C library: for every
// file of generated trees (nested files, root = true in the middle, globs of
// every kind, comments, odd spacing and case) both must give the same
// properties. Then what the resolver does on purpose where the library
// differs: links, FIFOs and large files are not read, bad lines are skipped.
#include "blanktidy/editorconfig.h"

#include <editorconfig/editorconfig.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using blanktidy::EditorConfig;
using blanktidy::EditorConfigProperties;
using blanktidy::IndentStyle;
using blanktidy::LineEnd;

// What the library gives for path, read as the resolver reads its values.
EditorConfigProperties library_lookup(const std::string& path) {
  editorconfig_handle h = editorconfig_handle_init();
  // The library wants a full path and returns 0 on success. EXPECT lets a failed parse go on to
  // the destroy below.
  const int err = editorconfig_parse(path.c_str(), h);
  EXPECT_EQ(err, 0) << path << ": " << editorconfig_get_error_msg(err);
  EditorConfigProperties p;
  for (int i = 0; i < editorconfig_handle_get_name_value_count(h); ++i) {
    const char* name_c;
    const char* value_c;
    editorconfig_handle_get_name_value(h, i, &name_c, &value_c);
    // The two pointers belong to the handle, so the texts are copied before it is destroyed.
    const std::string name = name_c, value = value_c;
    // Only the exact words true and false count; for others, such as unset or yes, the property
    // stays without a value.
    auto boolean = [&]() -> std::optional<bool> {
      if (value == "true" || value == "false") return value == "true";
      return std::nullopt;
    };
    if (name == "trim_trailing_whitespace") p.trim_trailing_whitespace = boolean();
    if (name == "insert_final_newline") p.insert_final_newline = boolean();
    if (name == "end_of_line") {
      if (value == "lf") p.end_of_line = LineEnd::lf;
      if (value == "crlf") p.end_of_line = LineEnd::crlf;
      if (value == "cr") p.end_of_line = LineEnd::cr;
    }
    if (name == "indent_style") {
      if (value == "tab") p.indent_style = IndentStyle::tab;
      if (value == "space") p.indent_style = IndentStyle::space;
    }
    std::uint64_t width = 0;
    const char* end = value.data() + value.size();
    // Only tab_width is read, because the library fills it from a numeric indent_size when no
    // tab_width is given. The whole value must be digits: "4x" stops before the end. A number too
    // large for 64 bits is consumed to its end but leaves width at 0, so the last test refuses it
    // together with "0".
    if (name == "tab_width" && !value.empty() && value[0] != '+' &&
        std::from_chars(value.data(), end, width).ptr == end && width > 0) {
      p.tab_width = width;
    }
  }
  editorconfig_handle_destroy(h);
  return p;
}

// One line of text for each set of properties, so that a failed comparison can be read: "-" means
// no value, and booleans and enums appear as numbers.
std::string describe(const EditorConfigProperties& p) {
  auto opt = [](const auto& v) { return v ? std::to_string(static_cast<long long>(*v)) : "-"; };
  return "trim " + opt(p.trim_trailing_whitespace) + " final " + opt(p.insert_final_newline) +
         " eol " + opt(p.end_of_line) + " style " + opt(p.indent_style) + " width " +
         opt(p.tab_width);
}

// Each test gets its own fresh directory tree, and all configuration files are written below it.
class EditorConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "editorconfig_test.XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so tmpl must be writable and holds the real name
    // afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = fs::canonical(tmpl).string();  // no link in it, as the resolver needs
  }
  // remove_all deletes a symbolic link itself and does not follow it, which the link tests rely
  // on.
  void TearDown() override { fs::remove_all(root_); }

  // rel must not start with a slash: joining an absolute path would drop root_ and write outside
  // the tree. Binary mode keeps the line ends exactly as given.
  void write(const std::string& rel, const std::string& text) {
    const fs::path path = fs::path(root_) / rel;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing first makes a failed flush show in the stream state tested next.
    out.close();
    ASSERT_TRUE(out) << path;
  }

  // Both resolvers on every name below every dir; returns how many of the
  // lookups gave some property.
  int compare(const std::vector<std::string>& dirs, const std::vector<std::string>& names) {
    // One resolver serves all the lookups while the library starts from a new handle each time, so
    // anything wrongly carried from one path to the next shows as a difference.
    EditorConfig ec;
    int some = 0;
    for (const std::string& dir : dirs) {
      for (const std::string& name : names) {
        // The named files are never created; both sides work from the path and the configuration
        // files above it.
        const std::string path = root_ + (dir.empty() ? "" : "/" + dir) + "/" + name;
        const EditorConfigProperties expected = library_lookup(path);
        EXPECT_EQ(describe(ec.lookup(path)), describe(expected)) << path;
        // Two empty answers agree as well, so this count lets callers make sure that the trees
        // really gave properties.
        some += expected != EditorConfigProperties{};
      }
    }
    return some;
  }

  // Absolute, with links resolved and no slash at the end; paths are built by appending "/" and a
  // name.
  std::string root_;
};

// One glob, alone in a file with root = true, on many names: a row gives a
// name the library matches and one it does not ("" for none).
TEST_F(EditorConfigTest, GlobsMatchAsTheLibrary) {
  struct Row {
    std::string glob, match, no_match;
  };
  // The rows hold the resolver to the library's own reading, odd results included. Braces without
  // a comma are plain characters, so {single}.c matches {single}.c and not single.c. A number
  // range refuses a leading zero: file{1..3}* takes file3 but not file02.txt. A reversed set such
  // as [z-a] matches nothing, negated or not. Braces may nest 250 deep; at 251 the glob matches
  // nothing.
  const std::vector<Row> rows = {
      {"*", "a", ""},
      {"*.c", "x/y/a.c", "a.h"},
      {"a?c", "abc", "a/c"},
      {"[ab].c", "a.c", "c.c"},
      {"[!ab].c", "c.c", "a.c"},
      {"[a-c]x", "bx", "dx"},
      {"[a-]x", "-x", "bx"},
      {"[^a]b", "^b", "cb"},
      {"[.]c", ".c", "ac"},
      {"[\\]]x", "]x", "ax"},
      {"[abc", "", "a"},
      {"[z-a]", "", "b"},
      {"[!z-a]x", "", "bx"},
      {"{a,b}.c", "b.c", "c.c"},
      {"*.{c,h}", "a.h", "a.cc"},
      {"{a,{b,c}x}.h", "cx.h", "c.h"},
      {"{single}.c", "{single}.c", "single.c"},
      {"{}.c", "{}.c", ".c"},
      {"{a..c}", "{a..c}", "b"},
      {"a{b", "a{b", "ab"},
      {"a}b", "a}b", "ab"},
      {"{a,b", "{a,b", "a"},
      {"a,b", "a,b", "a"},
      {"\\{a,b\\}", "{a,b}", "a"},
      {"\\*.c", "*.c", "a.c"},
      {"a\\[b", "a[b", "ab"},
      {"file{1..3}.txt", "file2.txt", "file4.txt"},
      {"file{1..3}*", "file3", "file02.txt"},
      {"file{-1..1}", "file-1", "file0"},
      {"file{+1..+3}", "file+2", "file9"},
      {"{1..3}{1..3}", "12", "14"},
      {"x{1..3}y{a,b}", "x2yb", "x2yc"},
      {"**/x{1..3}", "", "x2"},  // the range checks the capture of /**/
      {"a/**/b{0..3}", "a/b9", "a/c1"},
      {"Makefile", "x/Makefile", "makefile"},
      {"x/*.c", "x/a.c", "y/x/a.c"},
      {"/x/*.c", "x/a.c", "x/y/a.c"},
      {"**/a.c", "a.c", "b.c"},
      {"x/**/a.c", "x/y/z/a.c", "y/a.c"},
      {"x/**", "x/y/z", "y/x/z"},
      {"**.c", "x/y/a.c", "a.h"},
      {"/**", "x/y", ""},
      {"{*.c,x/*.h}", "x/a.h", "y/a.c"},
      {"[a/b]c", "[a/b]c", "ac"},
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "", std::string(40, 'a')},
      {std::string(250, '{') + "a,b" + std::string(250, '}'), "a", "c"},
      {std::string(251, '{') + "a,b" + std::string(251, '}'), "", "a"},  // nested too deep
  };
  std::vector<std::string> dirs, names;
  for (const Row& row : rows) {
    for (const std::string* name : {&row.match, &row.no_match}) {
      if (!name->empty()) names.push_back(*name);
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string dir = std::string("g") + std::to_string(i);
    // Each glob gets its own directory, and root = true keeps files further up out of the answer.
    // The line end serves as the flag: crlf means that the glob matched.
    write(dir + "/.editorconfig",
          std::string("root = true\n[") + rows[i].glob + "]\nend_of_line = crlf\n");
    dirs.push_back(dir);
    const std::string base = root_ + "/" + dir + "/";
    EditorConfig ec;
    if (!rows[i].match.empty()) {
      EXPECT_EQ(ec.lookup(base + rows[i].match).end_of_line, LineEnd::crlf) << rows[i].glob;
      EXPECT_EQ(library_lookup(base + rows[i].match).end_of_line, LineEnd::crlf) << rows[i].glob;
    }
    if (!rows[i].no_match.empty()) {
      EXPECT_EQ(ec.lookup(base + rows[i].no_match).end_of_line, std::nullopt) << rows[i].glob;
    }
  }
  // Tries the names of all rows under every glob. This is also where the library is asked about
  // the no_match names, which the loop above puts only to the resolver.
  compare(dirs, names);
}

// Nested files: root = true at the top and in the middle (also under []),
// inline comments, ':' for '=', a BOM and CR LF, odd case and spacing,
// unset, indent_size = tab, properties of no effect, an overlong section
// name (skipped: its lines stay in the section before).
TEST_F(EditorConfigTest, NestedFilesResolveAsTheLibrary) {
  write(".editorconfig",
        "# top\nroot = true\n; comment\n\n[*]\ntrim_trailing_whitespace = true\n"
        "insert_final_newline = true\nend_of_line = lf\nindent_style = space\nindent_size = 4\n"
        "[*.{mk,Makefile}]\nindent_style = tab\n[Makefile]\nindent_style = tab\n");
  write("a/.editorconfig",
        "\xEF\xBB\xBF  [*.c]  \r\n\tIndent_Style\t=\tTAB  ; inline\r\nTAB_WIDTH : 3 # more\r\n"
        "[*.md]\r\ntrim_trailing_whitespace = FALSE\r\n[sub/*.txt]\r\nend_of_line = CRLF\r\n"
        "[{1..3}.c]\r\nindent_size = tab\r\ntab_width = unset\r\n"
        "[*.h]\r\nindent_size = unset\r\ntab_width = 6\r\n[*.q]\r\nindent_size=tab\r\n");
  // ROOT = True cuts off the two files above, so a/b/x.c takes its width 2 from here. The ; in the
  // last line has no blank before it and is part of the value, which is then no known line end.
  write("a/b/.editorconfig",
        "ROOT = True\n[*.c]\nindent_size = 2\n[*]\ncharset = utf-8\nmax_line_length = 80\n"
        "foo = bar\nend_of_line=cr;not a comment\n");
  write("a/b/c/.editorconfig",
        "[*.c]\ntab_width = unset\nindent_style = unset\n[n.txt]\nend_of_line = lf\n"
        "[*.y]\nindent_style = tab\nindent_size = tab\ntab_width = 5\n");
  write("a/b/c/d/.editorconfig",
        "[*.q]\nindent_style = tab\n[]\nroot = true\n[*.y]\ntab_width=7\n");
  // The length 26 keeps the NUL inside cr\0lf and the text after it; without it the string would
  // end at the NUL. It has to change with the literal. Since the long section name is skipped,
  // end_of_line=crlf applies to *.q.
  write("e/.editorconfig", "[*.q]\nindent_style=tab\n[" + std::string(4500, 'x') +
                               "]\nend_of_line=crlf\n[*.y]\nindent_size = 0\n" +
                               std::string("[*.c]\nend_of_line = cr\0lf\n", 26));
  // The first line stands before any section and so matches nothing. README.md gets a width too
  // large for 64 bits and then -3; the later value wins and is no usable width.
  write("e/f/.editorconfig",
        "indent_size = 8\n[*]\nindent_size = 5\n[*.y]\nindent_style = tab\nindent_size = "
        "tab\n[*.md]\ntab_width = 99999999999999999999999\n[README.md]\ntab_width=-3\n");
  const std::vector<std::string> dirs = {"",        "a", "a/sub", "a/b",  "a/b/c",
                                         "a/b/c/d", "e", "e/f",   "e/f/g"};
  const std::vector<std::string> names = {
      "x.c", "2.c", "4.c",   "y.h",       "README.md",      "Makefile", "k.mk",
      "q.q", "z.y", "n.txt", "sub/n.txt", "sub/deep/n.txt", "noext"};
  // Nine directories times thirteen names make 117 lookups, and more than 60 of them must give a
  // property.
  EXPECT_GT(compare(dirs, names), 60);
}

// Seeded random trees: every directory may have a file of random lines.
TEST_F(EditorConfigTest, RandomTreesResolveAsTheLibrary) {
  const std::vector<std::string> globs = {
      "*",           "*.c",   "*.{c,h}",       "{a,b}*",       "[a-m]*", "[!a-m]*",
      "file{1..3}*", "**/x*", "sub/*",         "/sub/**",      "?.c",    "\\{*",
      "x*/**/y*",    "*.md",  "{*.c,sub/*.h}", "{x,y}{1..12}", "*.[ch]", "[xa]/*",
      "**",          "F*"};
  // Usable values are mixed with odd case, unset and unknown words, because the last value wins:
  // yes after true leaves the property without a value, and both sides must agree on that.
  const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
      {"trim_trailing_whitespace", {"true", "false", "TRUE", "unset", "yes"}},
      {"insert_final_newline", {"true", "False", "unset", ""}},
      {"end_of_line", {"lf", "crlf", "CR", "unset", "native"}},
      {"indent_style", {"tab", "space", "Tab", "unset", "spaces"}},
      {"indent_size", {"2", "4", "8", "tab", "unset", "0", "x"}},
      {"tab_width", {"3", "8", "16", "unset", "tab", "+4"}},
      {"charset", {"utf-8"}},
      {"max_line_length", {"80"}}};
  const std::vector<std::string> dirs = {"",    "a",     "a/b",   "a/b/c",   "a/x",
                                         "sub", "sub/b", "sub/x", "sub/x/c", "a/b/c/sub"};
  const std::vector<std::string> seps = {" = ", "=", ":", "\t=  ", " : "};
  // The order matters: section lines draw only from the first four. In a property line ";c" has no
  // blank before it and joins the value, and "\r" makes the line end CR LF.
  const std::vector<std::string> tails = {"", "", "  ", " # c", " ; c", ";c", "\r"};
  const std::vector<std::string> names = {"a.c",   "b.h",   "x1",        "y12",     "file2.txt",
                                          "file5", "m.md",  "F.c",       "sub/a.c", "sub/b.h",
                                          "x/y.c", "xa/yb", "sub/q/x.c", "{z.c",    "z"};
  int some = 0;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Each seed starts from an empty tree. This removes root_ itself, hence the call that creates
    // it again.
    fs::remove_all(root_);
    fs::create_directories(root_);
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so n must not be 0. All choices share one generator: an added draw changes
    // the rest of that seed's trees.
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto cased = [&](std::string s) {
      // One string in four is altered, each of its letters then being raised with an even chance.
      if (pick(4) == 0) {
        for (char& c : s) c = static_cast<char>(pick(2) ? std::toupper(c) : c);
      }
      return s;
    };
    for (const std::string& dir : dirs) {
      // About a quarter of the directories get no file, so lookups also pass through gaps. The top
      // file, when written, starts with root = true and ends the search there.
      if (pick(4) == 0) continue;
      std::string text = dir.empty() ? "root = true\n" : "";
      for (std::size_t n = pick(16); n > 0; --n) {
        switch (pick(6)) {
          case 0:
            text += pick(2) ? "# note\n" : (pick(2) ? "  ; note\n" : "\n");
            break;
          case 1:
            if (pick(3) == 0) text += pick(2) ? "Root = TRUE\n" : "root = false\n";
            break;
          case 2:
          case 3:
            text +=
                (pick(2) ? "[" : " [") + globs[pick(globs.size())] + "]" + tails[pick(4)] + "\n";
            break;
          // Takes 4 and 5, so about a third of the draws are properties and another third, cases 2
          // and 3, are sections.
          default: {
            const auto& [key, values] = keys[pick(keys.size())];
            text += (pick(3) ? "" : "  ") + cased(key) + seps[pick(seps.size())] +
                    cased(values[pick(values.size())]) + tails[pick(tails.size())] + "\n";
          }
        }
      }
      write((dir.empty() ? "" : dir + "/") + ".editorconfig", text);
    }
    some += compare(dirs, names);
  }
  // Thirty seeds, ten directories and fifteen names make 4500 lookups; over 1000 must give a
  // property, or the trees test too little.
  EXPECT_GT(some, 1000);
}

TEST_F(EditorConfigTest, SharedAcrossThreads) {
  write(".editorconfig", "root = true\n[*.c]\nindent_size = 3\n");
  std::vector<std::string> paths;
  for (int d = 0; d < 20; ++d) {
    const std::string dir = std::string("d") + std::to_string(d) + "/e" + std::to_string(d % 3);
    // Each directory has its own width, so an answer taken from the wrong one is noticed. Below
    // d1, [x1*] gives width 2 to x1.c and x10.c to x19.c, while the others keep 3 from the top
    // file.
    write(dir + "/.editorconfig", std::string("[x") + std::to_string(d) +
                                      "*]\ntab_width = " + std::to_string(d + 1) + "\n");
    for (int f = 0; f < 20; ++f)
      paths.push_back(root_ + "/" + dir + "/x" + std::to_string(f) + ".c");
  }
  std::vector<EditorConfigProperties> expected;
  // The expected answers are complete before any thread starts, and the threads only read them.
  for (const std::string& path : paths) expected.push_back(library_lookup(path));
  EditorConfig ec;
  std::vector<std::thread> threads;
  // One counter per thread, written by that thread alone and read after the joins, so no lock is
  // needed. The size must match the number of threads.
  std::vector<int> wrong(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < paths.size(); ++i) {
        // Steps of 7 through 400 paths visit each path once, as 7 and 400 share no factor. The
        // offset of 13 per thread makes the threads meet different directories at the same time.
        const std::size_t k = (i * 7 + static_cast<std::size_t>(t) * 13) % paths.size();
        wrong[t] += ec.lookup(paths[k]) != expected[k];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Relative paths are taken from the directory current at construction;
// ".", ".." and empty components are resolved by name.
TEST_F(EditorConfigTest, RelativePaths) {
  write(".editorconfig", "root = true\n[*.c]\nindent_style = tab\n");
  write("a/b/.editorconfig", "[x.c]\ntab_width = 4\n");
  const fs::path old = fs::current_path();
  fs::current_path(root_ + "/a");
  // Built while root_/a is current, and the old directory is restored before any lookup. The
  // relative paths below can therefore resolve only through the directory remembered here.
  EditorConfig ec;
  fs::current_path(old);
  const EditorConfigProperties expected = library_lookup(root_ + "/a/b/x.c");
  ASSERT_EQ(expected.tab_width, 4u);
  // c does not exist, so c/../b/x.c works only because .. is resolved by name. The last path
  // climbs seven levels and reaches / only while root_/a is at most seven directories deep.
  for (const char* path :
       {"b/x.c", "./b//x.c", "c/../b/x.c", "../a/b/x.c", "../../../../../../.."}) {
    SCOPED_TRACE(path);
    if (std::string(path).ends_with("x.c")) {
      EXPECT_EQ(ec.lookup(path), expected);
    } else {
      EXPECT_EQ(ec.lookup(path), EditorConfigProperties{});  // the root directory itself
    }
  }
  EXPECT_EQ(ec.lookup("y.c").indent_style, IndentStyle::tab);
}

// What is not read, where the library reads (or blocks on) it.
TEST_F(EditorConfigTest, OnlyRegularFilesReachedWithoutLinks) {
  // Every file that must be refused says cr and root = true, and the top file says crlf. An answer
  // of crlf thus shows both that the file was skipped and that the search went on upwards.
  const std::string config = "root = true\n[*]\nend_of_line = cr\n";
  write("target/.editorconfig", config);
  write("real/.editorconfig", config);
  fs::create_directories(root_ + "/link");
  fs::create_symlink(root_ + "/target/.editorconfig", root_ + "/link/.editorconfig");
  fs::create_directory_symlink(root_ + "/real", root_ + "/viadir");
  fs::create_directories(root_ + "/fifo");
  ASSERT_EQ(mkfifo((root_ + "/fifo/.editorconfig").c_str(), 0600), 0);
  fs::create_directories(root_ + "/dir/.editorconfig");
  std::string big = config;
  // One byte over 1 MiB is refused, while the limit file below, of exactly 1 MiB, is read. The
  // padding is empty lines, which set nothing.
  big.resize((std::size_t{1} << 20) + 1, '\n');
  write("big/.editorconfig", big);
  std::string limit = config;
  limit.resize(std::size_t{1} << 20, '\n');
  write("limit/.editorconfig", limit);
  write(".editorconfig", "root = true\n[*]\nend_of_line = crlf\n");

  EditorConfig ec;
  for (const char* dir : {"link", "viadir", "viadir/sub", "fifo", "dir", "big"}) {
    EXPECT_EQ(ec.lookup(root_ + "/" + dir + "/x.c").end_of_line, LineEnd::crlf) << dir;
  }
  // fifo is not in this list: opening it for reading would wait for a writer, and none comes.
  for (const char* dir : {"link", "viadir", "big"}) {  // the library does read these
    EXPECT_EQ(library_lookup(root_ + "/" + dir + "/x.c").end_of_line, LineEnd::cr) << dir;
  }
  // The same file that was refused through viadir is read when reached by its real path.
  EXPECT_EQ(ec.lookup(root_ + "/real/x.c").end_of_line, LineEnd::cr);
  EXPECT_EQ(ec.lookup(root_ + "/limit/x.c").end_of_line, LineEnd::cr);

  // The same refusals where the kernel has no openat2.
  for (const char* dir : {"link", "viadir", "viadir/sub", "missing"}) {
    EXPECT_EQ(blanktidy::detail::open_config_by_components(root_ + "/" + dir), -1) << dir;
  }
  for (const char* dir : {"real", "fifo"}) {  // a FIFO opens without blocking, fstat refuses it
    // An opened descriptor is the caller's to close.
    const int fd = blanktidy::detail::open_config_by_components(root_ + "/" + dir);
    EXPECT_GE(fd, 0) << dir;
    if (fd >= 0) close(fd);
  }
}

// Lines the library rejects (failing the whole lookup) are skipped.
TEST_F(EditorConfigTest, BadLinesAreSkipped) {
  // The bad lines are the section without its bracket, the line with no separator, and "a ;b = c",
  // where the comment starts before the = sign. tab_width = 2 comes after the last of them, to
  // show that reading goes on within [*.c].
  write(".editorconfig",
        "root = true\n[*.c\nindent_style = tab\nno separator\n[*.c]\nend_of_line = lf\n"
        "a ;b = c\ntab_width = 2\n");
  EditorConfig ec;
  const EditorConfigProperties got = ec.lookup(root_ + "/x.c");
  EXPECT_EQ(got.end_of_line, LineEnd::lf);
  EXPECT_EQ(got.tab_width, 2u);
  EXPECT_EQ(got.indent_style, std::nullopt);  // it was in the preamble, which matches nothing
}

}  // namespace
