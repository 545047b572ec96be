// blanktidy as a user runs it: the command line and standard input as a table,
// and a fixture tree of files tidied in place.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cli_table.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::CliCase;
using Result = testing_support::Run;

const std::string kProgram = BLANKTIDY_PATH;
const std::string kFaulty = BLANKTIDY_FAULTY_PATH;

std::string usage(const std::string& what) {
  return "blanktidy: " + what + "\nTry 'blanktidy --help' for more information.\n";
}

// A bad command line: status 2, a message and nothing else.
CliCase refused(const char* name, std::vector<std::string> args, const std::string& what) {
  return {name, std::move(args), "a \n", "", 2, usage(what)};
}

class BlanktidyStdin : public ::testing::TestWithParam<CliCase> {};

TEST_P(BlanktidyStdin, Runs) {
  testing_support::expect_run(kProgram, GetParam());
}

const std::string kLong = [] {
  std::string s;
  for (int i = 0; i < 40000; ++i) s += "line " + std::to_string(i) + (i % 3 ? "   \n" : "\n");
  return s;
}();
const std::string kLongTrimmed = [] {
  std::string s;
  for (int i = 0; i < 40000; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, BlanktidyStdin,
    ::testing::Values(
        CliCase{"trims", {}, "a  \nb\t\n \t\n", "a\nb\n\n", 1, ""},
        CliCase{"dash_is_stdin", {"-"}, "a \n", "a\n", 1, ""},
        CliCase{"unchanged", {"-"}, "a b\n\tc\n", "a b\n\tc\n", 0, ""},
        CliCase{"crlf_keeps_cr", {}, "a \t\r\nb  \r\n", "a\r\nb\r\n", 1, ""},
        CliCase{"end_of_input", {}, "a\n  \t", "a\n", 1, ""}, CliCase{"empty", {}, "", "", 0, ""},
        CliCase{"longer_than_a_piece", {}, kLong, kLongTrimmed, 1, ""},
        CliCase{"binary_left_alone", {}, "a  \n\0b  \n"s, "a  \n\0b  \n"s, 0, ""},
        // So does a control byte that text does not use (a zlib stream, a
        // DOS end-of-file mark); DEL and the bytes of bit 7 are text.
        CliCase{"control_byte_left_alone", {}, "x\x01  \n", "x\x01  \n", 0, ""},
        CliCase{"dos_end_left_alone", {}, "a  \r\n\x1a", "a  \r\n\x1a", 0, ""},
        CliCase{"del_is_text", {}, "a\x7f  \n\x1b[0m \n", "a\x7f\n\x1b[0m\n", 1, ""},
        // A UTF-16 or UTF-32 byte order mark makes a text binary, NUL or not
        // (U+2020 U+000A U+0A20 here); the UTF-8 one does not, nor a mark
        // after the start.
        CliCase{"utf16le_bom_left_alone", {}, "\xff\xfe  \n\n  ", "\xff\xfe  \n\n  ", 0, ""},
        CliCase{"utf16be_bom_left_alone", {}, "\xfe\xff  \n\n  ", "\xfe\xff  \n\n  ", 0, ""},
        CliCase{"utf32le_bom_left_alone", {}, "\xff\xfe\0\0 \n"s, "\xff\xfe\0\0 \n"s, 0, ""},
        CliCase{"utf32be_bom_left_alone", {}, "\0\0\xfe\xff \n"s, "\0\0\xfe\xff \n"s, 0, ""},
        CliCase{"utf8_bom_is_text",
                {},
                "\xef\xbb\xbf"
                "a \n",
                "\xef\xbb\xbf"
                "a\n",
                1,
                ""},
        CliCase{"utf16_bom_later_is_text", {}, "a\xff\xfe \n", "a\xff\xfe\n", 1, ""},
        CliCase{"nul_past_8000_bytes",
                {},
                std::string(8000, 'x') + " \n\0"s,
                std::string(8000, 'x') + "\n\0"s,
                1,
                ""},
        CliCase{"strip_bit7", {"--strip-bit7"}, "\xe1\xa0\n", "a\n", 1, ""},
        CliCase{"final_newline", {"--final-newline"}, "a\n\n b \n\n\t\n", "a\n\n b\n", 1, ""},
        CliCase{"line_ends_crlf", {"--line-ends=crlf"}, "a\nb\r\n", "a\r\nb\r\n", 1, ""},
        // Blank lines across pieces of the input, read again before text.
        CliCase{"final_newline_long_blank_lines",
                {"--final-newline", "--line-ends=lf", "--assume-filename=a.txt"},
                "a\n" + std::string(300000, ' ') + "\r\n\r\n" + std::string(300000, '\n') + "b",
                "a\n\n\n" + std::string(300000, '\n') + "b\n",
                1,
                ""},
        CliCase{"line_ends_lf_and_final_newline",
                {"--line-ends", "lf", "--final-newline"},
                "a \r\nb",
                "a\nb\n",
                1,
                ""},
        CliCase{"markdown_by_name",
                {"--assume-filename=notes.md"},
                "a   \nb  \nc  ",
                "a  \nb  \nc",
                1,
                ""},
        CliCase{"assume_filename_separate",
                {"--assume-filename", "notes.md", "-"},
                "a   \nb",
                "a  \nb",
                1,
                ""},
        CliCase{"check_names_stdin", {"--check", "-"}, "a \n", "-\n", 1, ""},
        CliCase{"check_clean", {"--check"}, "a\n", "", 0, ""},
        CliCase{"null_grouped", {"--check", "-zz"}, "a \n", "-\0"s, 1, ""},
        // With the findings of --verbose, the NUL ends the name in place of
        // its colon.
        CliCase{"check_verbose_null",
                {"--check", "--verbose", "--null"},
                "a \nb\nc\t\n",
                "-\0"
                "1:2: trailing whitespace\n-\0"
                "3:2: trailing whitespace\n"s,
                1,
                ""},
        CliCase{"dash_after_double_dash", {"--", "-"}, "a \n", "a\n", 1, ""},
        // --fold and --expand in C and C++ (standard input is C by default).
        CliCase{"fold_after_char_quote",
                {"--fold"},
                "c = '\"';        s = \"a        b\";\n",
                "c = '\"';\ts = \"a        b\";\n",
                1,
                ""},
        CliCase{"fold_after_line_comment_star",
                {"--fold"},
                "// see src/*.c\nx =        \"a        b\";\n",
                "// see src/*.c\nx =\t   \"a        b\";\n",
                1,
                ""},
        CliCase{"fold_raw_string",
                {"--fold", "--assume-filename=a.cpp"},
                "r = R\"x( \" )x\"        ;  s = \"a        b\";\n",
                "r = R\"x( \" )x\"\t      ;  s = \"a        b\";\n",
                1,
                ""},
        // Without a name, C too: there R is a name and "x( " a string.
        CliCase{"fold_raw_string_as_c_too",
                {"--fold"},
                "r = R\"x( \" )x\"        ;  s = \"a        b\";\n",
                "r = R\"x( \" )x\"        ;  s = \"a        b\";\n",
                0,
                ""},
        CliCase{"fold_tab_counts_as_blanks", {"--fold"}, " \tx\n", "\tx\n", 1, ""},
        CliCase{"fold_crlf", {"--fold"}, "a       b  \r\n", "a\tb\r\n", 1, ""},
        CliCase{"fold_stop_list", {"--fold=5,9"}, "a       b       c\n", "a\t\tb       c\n", 1, ""},
        CliCase{"fold_stop_past_255",
                {"--fold=300"},
                "a" + std::string(310, ' ') + "b\n",
                "a\t" + std::string(11, ' ') + "b\n",
                1,
                ""},
        // A stop past column 2^62 is none: the TAB stays (the column wrapped
        // past 2^64, and a fold or expand of 2^64 blanks never ended).
        CliCase{"fold_stop_past_2_62", {"--fold=18446744073709551614"}, "\t x\n", "\t x\n", 0, ""},
        CliCase{"fold_listed_stop_past_2_62",
                {"--fold=3,18446744073709551615"},
                "  \t x\n",
                "\t\t x\n",
                1,
                ""},
        CliCase{"expand_stop_past_2_62", {"--expand=4611686018427387904"}, "\tx\n", "\tx\n", 0, ""},
        CliCase{"fold_not_in_makefile",
                {"--fold", "--assume-filename=Makefile"},
                "a:       b\n\tc  \n",
                "a:       b\n\tc\n",
                1,
                ""},
        CliCase{"expand_tab_in_literal_stays",
                {"--expand"},
                "s = \"a\tb\";\tx;\n",
                "s = \"a\tb\";     x;\n",
                1,
                ""},
        CliCase{"expand_interval", {"--expand=4"}, "\tx\ty\n", "    x   y\n", 1, ""},
        CliCase{"expand_again_last_stops", {"--expand", "--expand=4"}, "\tx\n", "    x\n", 1, ""},
        // --indent-only: the blanks and TABs before a line's first other byte.
        CliCase{"fold_indent_only",
                {"--indent-only", "--fold"},
                "        a       b\n\tc\t d  \n",
                "\ta       b\n\tc\t d\n",
                1,
                ""},
        CliCase{
            "expand_indent_only", {"--expand=4", "--indent-only"}, "\tx\ty\n", "    x\ty\n", 1, ""},
        refused("indent_only_alone", {"--indent-only", "-"},
                "--indent-only needs --fold or --expand"),
        refused("indent_only_with_value", {"--indent-only=1", "--fold"},
                "option '--indent-only' doesn't allow an argument"),
        refused("unknown_option", {"--bogus"}, "unrecognized option '--bogus'"),
        refused("short_option", {"-c"}, "invalid option -- 'c'"),
        refused("short_option_after_z", {"-zc"}, "invalid option -- 'c'"),
        refused("fold_and_expand", {"--fold", "--expand=4"},
                "--fold and --expand exclude each other"),
        refused("stops_zero", {"--fold=0"}, "invalid tab stops '0'"),
        refused("stops_not_ascending", {"--expand=4,4"}, "invalid tab stops '4,4'"),
        refused("stops_column_zero", {"--fold=0,4"}, "invalid tab stops '0,4'"),
        refused("stops_empty_item", {"--fold=4,,8"}, "invalid tab stops '4,,8'"),
        refused("stops_sign", {"--fold=+4"}, "invalid tab stops '+4'"),
        refused("stops_overflow", {"--fold=18446744073709551616"},
                "invalid tab stops '18446744073709551616'"),
        refused("line_ends_unknown", {"--line-ends=cr"}, "invalid line end 'cr' (lf or crlf)"),
        refused("final_newline_with_value", {"--final-newline=1"},
                "option '--final-newline' doesn't allow an argument"),
        refused("jobs_zero", {"--jobs=0"}, "invalid number of jobs '0'"),
        refused("jobs_missing", {"--jobs"}, "option '--jobs' requires an argument"),
        refused("flag_with_value", {"--check=yes"}, "option '--check' doesn't allow an argument"),
        refused("git_filter_with_value", {"--git-filter=yes"},
                "option '--git-filter' doesn't allow an argument"),
        refused("git_filter_and_check", {"--git-filter", "--check"},
                "--git-filter and --check exclude each other"),
        refused("git_filter_with_file", {"--git-filter", "a.c"}, "--git-filter takes no FILE"),
        refused("null_with_value", {"--null=1"}, "option '--null' doesn't allow an argument"),
        // Stops as a separate argument, which names no file: nothing is changed.
        refused("stops_as_next_argument", {"--fold", "4", "a.c"},
                "'4' after --fold is not a file; for tab stops write --fold=4"),
        refused("stop_list_as_next_argument", {"--expand", "8,16", "-"},
                "'8,16' after --expand is not a file; for tab stops write --expand=8,16"),
        // git's side of the handshake, then the end of its input.
        CliCase{"git_filter",
                {"--fold", "--git-filter"},
                "0016git-filter-client\n000eversion=2\n0000"
                "0015capability=clean\n0000",
                "0016git-filter-server\n000eversion=2\n0000"
                "0015capability=clean\n0000",
                0,
                ""}),
    testing_support::case_name);

// --diff and --verbose on standard input: the diff names it by
// --assume-filename, else "-"; --verbose --check writes FILE:LINE:COLUMN: WHAT.
INSTANTIATE_TEST_SUITE_P(
    DiffAndVerbose, BlanktidyStdin,
    ::testing::Values(
        CliCase{"diff_stdin",
                {"--diff"},
                "a \nb\n",
                "--- a/-\n+++ b/-\n@@ -1,2 +1,2 @@\n-a \n+a\n b\n",
                1,
                ""},
        CliCase{"diff_assume_filename",
                {"--diff", "--assume-filename=src/x.md"},
                "a   \n",
                "--- a/src/x.md\n+++ b/src/x.md\n@@ -1 +1 @@\n-a   \n+a\n",
                1,
                ""},
        CliCase{"diff_clean", {"--diff", "--check"}, "a\n", "", 0, ""},
        CliCase{"diff_binary", {"--diff"}, "a \n\0"s, "", 0, ""},
        CliCase{
            "verbose_trailing",
            {"--check", "--verbose"},
            "a\nb \t\nc\r \r\n\n  ",
            "-:2:2: trailing whitespace\n-:3:3: trailing whitespace\n-:5:1: trailing whitespace\n",
            1,
            ""},
        // Markdown: a hard line break and code are no finding; the blanks
        // that break nothing are.
        CliCase{"verbose_markdown",
                {"--check", "--verbose", "--assume-filename=a.md"},
                "# t  \na  \nb  \n\n```\nc  \n```\n    d\t\n\ne \n",
                "a.md:1:4: trailing whitespace\na.md:3:2: trailing whitespace\na.md:10:2: trailing "
                "whitespace\n",
                1,
                ""},
        // Where the reader cannot follow the file, it says so; the status
        // is that of the findings before.
        CliCase{"verbose_not_read",
                {"--check", "--verbose", "--assume-filename=a.md"},
                "a  \n\nb\rc  \nd  \n",
                "a.md:1:2: trailing whitespace\n",
                1,
                "-: line 3 on: not read as Markdown, its line ends kept\n"},
        CliCase{"verbose_fold",
                {"--check", "--verbose", "--fold"},
                "        x\nx       y\n        x       y  \n",
                "-:1:1: indentation\n-:2:2: inner blanks\n-:3:1: indentation, inner blanks, "
                "trailing whitespace\n",
                1,
                ""},
        CliCase{"verbose_indent_only",
                {"--check", "--verbose", "--fold", "--indent-only"},
                "        x       y  \nx       y\n",
                "-:1:1: indentation, trailing whitespace\n",
                1,
                ""},
        CliCase{"verbose_bit7",
                {"--check", "--verbose", "--strip-bit7"},
                "\xe1\n",
                "-:1:1: bit 7\n",
                1,
                ""},
        CliCase{"verbose_in_place", {"--verbose"}, "a \n", "a\n", 1, "-: tidied\n"},
        CliCase{"verbose_in_place_clean", {"--verbose"}, "a\n", "a\n", 0, ""},
        CliCase{
            "verbose_binary", {"--verbose"}, "a \n\0"s, "a \n\0"s, 0, "-: binary, left alone\n"},
        CliCase{"verbose_check_binary",
                {"--check", "--verbose"},
                "a \n\0"s,
                "",
                0,
                "-: binary, left alone\n"},
        // A byte 0x8A that --strip-bit7 makes a line feed: the lines do not pair.
        CliCase{"diff_more_lines",
                {"--diff", "--strip-bit7"},
                "a\x8a \n",
                "",
                2,
                "-: internal error: the tidied text has more lines than the file, no diff (a byte "
                "0x8A that --strip-bit7 makes a line feed, or a fault of blanktidy)\n"},
        refused("diff_with_value", {"--diff=yes"}, "option '--diff' doesn't allow an argument"),
        refused("git_filter_and_diff", {"--git-filter", "--diff"},
                "--git-filter and --diff exclude each other"),
        refused("format_unknown", {"--check", "--format=xml"},
                "invalid format 'xml' (text, github or json)"),
        refused("format_with_diff", {"--diff", "--format=json"},
                "--format=json and --diff exclude each other"),
        refused("format_without_check", {"--format", "github"}, "--format=github needs --check"),
        refused("format_with_null", {"--check", "-z", "--format=json"},
                "--format=json and --null exclude each other"),
        refused("color_unknown", {"--check", "--color=yes"},
                "invalid colour 'yes' (auto, always or never)"),
        refused("quiet_with_value", {"--quiet=1"}, "option '--quiet' doesn't allow an argument"),
        // --format=text is --check's own list; with --verbose, the findings.
        CliCase{"format_text", {"--check", "--format=text", "-"}, "a \n", "-\n", 1, ""},
        // Colour: the place in bold, asked for (a pipe is no terminal).
        CliCase{"color_always",
                {"--check", "--verbose", "--color"},
                "a \n",
                "\x1b[1m-:1:2:\x1b[m trailing whitespace\n",
                1,
                ""},
        CliCase{"color_never",
                {"--check", "--verbose", "--color=never"},
                "a \n",
                "-:1:2: trailing whitespace\n",
                1,
                ""}),
    testing_support::case_name);

TEST(BlanktidyCommandLine, HelpAndVersion) {
  Result help = testing_support::run_program({kProgram, "--help", "--bogus"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: blanktidy [OPTION]... [FILE]...\n")) << help.out;
  EXPECT_EQ(help.err, "");
  Result version = testing_support::run_program({kProgram, "--version"});
  EXPECT_EQ(version.out, "blanktidy (blanktools) " BLANKTOOLS_VERSION "\n");
  EXPECT_EQ(version.status, 0);
  // A full standard output is a write error, named.
  for (const char* option : {"--help", "--version"}) {
    Result full = testing_support::run_program({kProgram, option}, {.stdout_file = "/dev/full"});
    EXPECT_EQ(full.err, "blanktidy: Write error: No space left on device\n") << option;
    EXPECT_EQ(full.status, 2) << option;
  }
}

// A closed standard input or output fails as such, with status 2: the spool
// file that holds standard input must not take its place (a closed input
// read as empty, the text for a closed output written into the spool).
TEST(BlanktidyCommandLine, ClosedStandardStreams) {
  Result in = testing_support::run_program({kProgram, "--check"}, {.close_stdin = true});
  EXPECT_EQ(in.err, "-: Bad file descriptor\n");
  EXPECT_EQ(in.status, 2);
  Result out = testing_support::run_program({kProgram}, {.input = "a \n", .close_stdout = true});
  EXPECT_EQ(out.err, "-: standard output: Bad file descriptor\n");
  EXPECT_EQ(out.status, 2);
}

TEST(BlanktidyCommandLine, BadCommandLineReadsNothing) {
  testing_support::expect_input_unread(kProgram, {"--fold=x"}, usage("invalid tab stops 'x'"), 2);
}

// A directory of files, removed with everything in it.
class Tree {
 public:
  Tree() {
    char path[] = "/tmp/blanktidy-test-XXXXXX";
    EXPECT_NE(mkdtemp(path), nullptr);
    root_ = path;
  }
  ~Tree() {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(root_, ignored);
  }
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  void write(const std::string& name, const std::string& data, mode_t mode = 0644) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << data;
    chmod(path(name).c_str(), mode);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every name under the root, to show that no temporary file is left.
  std::set<std::string> names() const {
    std::set<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      all.insert(fs::relative(entry.path(), root_).string());
    }
    return all;
  }
  // Runs blanktidy in the root with these arguments.
  Result run(std::vector<std::string> args, testing_support::RunOptions options = {},
             const std::string& program = kProgram) const {
    args.insert(args.begin(), program);
    auto setup = options.child_setup;
    std::string root = root_;
    options.child_setup = [root, setup] {
      if (chdir(root.c_str()) != 0) _exit(126);
      if (setup) setup();
    };
    return testing_support::run_program(args, options);
  }

 private:
  std::string root_;
};

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

bool same_inode_and_time(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Every rule on a tree of files: --check names what would change and changes
// nothing; the run changes exactly that, keeps mode bits, writes no unchanged
// file and leaves no temporary file; a --check after it is clean.
TEST(BlanktidyTree, TidiesInPlace) {
  struct File {
    std::string name;
    std::string before;
    std::string after;  // the same as before: not to be written
  };
  const std::vector<File> files = {
      {"trailing.c", "int x;  \t\nint y; \n  ", "int x;\nint y;\n"},
      {"crlf.txt", "a \r\nb\t\r\n", "a\r\nb\r\n"},
      {"notes.md", "break   \nnone \nend  ", "break  \nnone\nend"},
      {"Makefile", "all:\n\tcc x.c  \n", "all:\n\tcc x.c\n"},
      {"clean.c", "int z;\n\tint t;\n", "int z;\n\tint t;\n"},
      {"binary.bin", "a  \n\0  \n"s, "a  \n\0  \n"s},
      {"empty.txt", "", ""},
      {"sub/dir/deep.h", "#define X 1 \n", "#define X 1\n"},
      {"-dash.c", "x \n", "x\n"},
      {"new\nline.c", "x \n", "x\n"},
  };
  Tree tree;
  for (const File& f : files) tree.write(f.name, f.before);
  chmod(tree.path("trailing.c").c_str(), 0751);
  // A time in the past, so that a rewrite within the same clock tick shows.
  for (const File& f : files) {
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, tree.path(f.name).c_str(), old, 0);
  }
  std::vector<std::string> args = {"--"};
  std::string changed;
  std::string changed_z;  // with -z: each name ends in a NUL
  std::map<std::string, struct stat> before;
  for (const File& f : files) {
    args.push_back(f.name);
    if (f.after != f.before) changed += f.name + "\n";
    if (f.after != f.before) changed_z += f.name + '\0';
    before[f.name] = stat_of(tree.path(f.name));
  }
  std::set<std::string> names = tree.names();

  args.insert(args.begin(), "--check");
  Result check = tree.run(args);
  EXPECT_EQ(check.out, changed);
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.status, 1);
  for (const char* z : {"-z", "--null"}) {
    std::vector<std::string> with_z = args;
    with_z.insert(with_z.begin(), z);
    EXPECT_EQ(tree.run(with_z).out, changed_z) << z;
  }
  for (const File& f : files) {
    EXPECT_EQ(tree.read(f.name), f.before) << f.name;
    EXPECT_TRUE(same_inode_and_time(stat_of(tree.path(f.name)), before[f.name])) << f.name;
  }

  args.erase(args.begin());
  Result tidy = tree.run(args);
  EXPECT_EQ(tidy.out, "");
  EXPECT_EQ(tidy.err, "");
  EXPECT_EQ(tidy.status, 1);
  for (const File& f : files) {
    EXPECT_EQ(tree.read(f.name), f.after) << f.name;
    bool kept = same_inode_and_time(stat_of(tree.path(f.name)), before[f.name]);
    EXPECT_EQ(kept, f.after == f.before) << f.name;
  }
  EXPECT_EQ(stat_of(tree.path("trailing.c")).st_mode & 07777, 0751u);
  EXPECT_EQ(tree.names(), names);

  args.insert(args.begin(), "--check");
  Result again = tree.run(args);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.status, 0);
}

// --fold changes C and C++ sources, chosen by name, and trims the others.
TEST(BlanktidyTree, FoldsOnlyCAndCpp) {
  Tree tree;
  const std::string run = "x       y  \n";
  for (const char* name : {"a.c", "b.hpp", "c.C", "e.H", "Makefile", "d.txt", "g.Cpp", "f.md"}) {
    tree.write(name, run);
  }
  Result r =
      tree.run({"--fold", "a.c", "b.hpp", "c.C", "e.H", "Makefile", "d.txt", "g.Cpp", "f.md"});
  EXPECT_EQ(r.status, 1);
  for (const char* name : {"a.c", "b.hpp", "c.C", "e.H"}) {
    EXPECT_EQ(tree.read(name), "x\ty\n") << name;
  }
  for (const char* name : {"Makefile", "d.txt", "g.Cpp", "f.md"}) {
    EXPECT_EQ(tree.read(name), "x       y\n") << name;
  }
  // A file that reads as tab stops after --fold is a file where one exists.
  tree.write("8", run);
  r = tree.run({"--expand", "8"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree.read("8"), "x       y\n");
}

// .gitattributes in a work tree: what it marks binary, -text or -whitespace
// is left byte for byte (named with --verbose), whitespace=-blank-at-eol keeps
// line-end blanks, cr-at-eol a CR, tab-in-indent keeps an .editorconfig from
// folding; eol and text give the line ends, under the command line's and
// (text) the .editorconfig's. --no-gitattributes reads none. Standard input
// follows the attributes of --assume-filename.
TEST(BlanktidyTree, GitAttributes) {
  Tree tree;
  tree.write(".git/HEAD", "ref: refs/heads/main\n");
  tree.write(".gitattributes",
             "*.png binary\n*.dat -text\nkept/* -whitespace\neol.txt whitespace=-blank-at-eol\n"
             "crlf.txt eol=crlf\nlf.txt text\ncr.txt text whitespace=cr-at-eol\n"
             "ec.txt text=auto\n*.c whitespace=tab-in-indent\nfold.h whitespace=trail\n");
  tree.write("sub/.gitattributes", "*.txt -text\n");
  tree.write(".editorconfig", "[*.{c,h}]\nindent_style = tab\n[ec.txt]\nend_of_line = crlf\n");
  const std::map<std::string, std::pair<std::string, std::string>> files = {
      {"a.png", {"x \n", "x \n"}},
      {"b.dat", {"x \n", "x \n"}},
      {"kept/t.txt", {"x \n", "x \n"}},
      {"sub/s.txt", {"x \n", "x \n"}},
      {"eol.txt", {"x \n", "x \n"}},
      {"crlf.txt", {"a \nb\r\n", "a\r\nb\r\n"}},
      {"lf.txt", {"a\r\nb\n", "a\nb\n"}},
      {"cr.txt", {"a\r\nb\n", "a\r\nb\n"}},
      {"ec.txt", {"a\nb\n", "a\r\nb\r\n"}},
      {"tab.c", {"        x; \n", "        x;\n"}},
      {"fold.h", {"        x; \n", "\tx;\n"}},
      {"plain.txt", {"x \n", "x\n"}},
  };
  for (const auto& [name, texts] : files) tree.write(name, texts.first);
  const std::string root = tree.path("");
  testing_support::RunOptions env;
  env.child_setup = [root] {
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "xdg").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("GIT_ATTR_NOSYSTEM", "1", 1);
  };
  Result check =
      tree.run({"--check", "--verbose", "a.png", "b.dat", "kept/t.txt", "plain.txt"}, env);
  EXPECT_EQ(check.err,
            "a.png: binary in .gitattributes, left alone\n"
            "b.dat: -text in .gitattributes, left alone\n"
            "kept/t.txt: -whitespace in .gitattributes, left alone\n"
            "blanktidy: 4 files looked at, 1 would change (1 line), 3 left alone (3 by "
            ".gitattributes)\n");
  EXPECT_EQ(check.out, "plain.txt:1:2: trailing whitespace\n");
  Result fix = tree.run({"."}, env);
  EXPECT_EQ(fix.err, "");
  EXPECT_EQ(fix.status, 1);
  for (const auto& [name, texts] : files) EXPECT_EQ(tree.read(name), texts.second) << name;

  // The command line's line ends win; standard input is a file of its name.
  tree.write("crlf.txt", "a\r\n");
  Result lf = tree.run({"--line-ends=lf", "crlf.txt"}, env);
  EXPECT_EQ(tree.read("crlf.txt"), "a\n");
  testing_support::RunOptions in = env;
  in.input = "x \n";
  for (const char* name : {"a.png", "./kept/new.txt"}) {
    Result r = tree.run({"--assume-filename", name}, in);
    EXPECT_EQ(r.out, "x \n") << name;
    EXPECT_EQ(r.status, 0) << name;
  }
  for (const auto& [name, texts] : files) tree.write(name, texts.first);
  Result none = tree.run({"--no-gitattributes", "--check", "."}, env);
  EXPECT_EQ(none.out,
            "a.png\nb.dat\ncrlf.txt\nec.txt\neol.txt\nfold.h\nkept/t.txt\nplain.txt\nsub/s.txt\n"
            "tab.c\n");
}

// --diff and --verbose on files: nothing changes under --diff, the diffs come
// in the order of the arguments whatever the jobs, and --verbose names each
// file changed on standard error, then the counts.
TEST(BlanktidyTree, DiffAndVerbose) {
  Tree tree;
  std::vector<std::string> args{"--diff", "--jobs=4"};
  std::string diffs;
  std::string named;
  for (int i = 0; i < 20; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    name += ".c";
    tree.write(name, i % 3 ? "x \n" : "x\n");
    args.push_back(name);
    if (i % 3 == 0) continue;
    diffs.append("--- a/").append(name).append("\n+++ b/").append(name);
    diffs.append("\n@@ -1 +1 @@\n-x \n+x\n");
    named.append(name).append(": tidied\n");
  }
  Result diff = tree.run(args);
  EXPECT_EQ(diff.out, diffs);
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.err, "");
  EXPECT_EQ(tree.read("f1.c"), "x \n");
  EXPECT_EQ(tree.names().size(), 20u);

  args[0] = "--verbose";
  Result verbose = tree.run(args);
  EXPECT_EQ(verbose.err, named + "blanktidy: 20 files looked at, 13 changed (13 lines)\n");
  EXPECT_EQ(verbose.out, "");
  EXPECT_EQ(verbose.status, 1);
  EXPECT_EQ(tree.read("f1.c"), "x\n");
}

// A file its rules leave alone (binary here) is named with --verbose, in the
// order of the files, and only then; it changes no exit status.
TEST(BlanktidyTree, VerboseNamesFilesKept) {
  Tree tree;
  tree.write("a.c", "a \n");
  tree.write("b.bin", "b \n\0"s);
  tree.write("c.c", "c \n");
  tree.write("d.bin", "\xff\xfe d \n"s);
  const std::string kept = "b.bin: binary, left alone\nd.bin: binary, left alone\n";
  Result check = tree.run({"--check", "--verbose", "--jobs=2", "b.bin", "a.c", "d.bin"});
  EXPECT_EQ(check.out, "a.c:1:2: trailing whitespace\n");
  EXPECT_EQ(
      check.err,
      kept + "blanktidy: 3 files looked at, 1 would change (1 line), 2 left alone (2 binary)\n");
  EXPECT_EQ(check.status, 1);
  Result clean = tree.run({"--check", "--verbose", "b.bin", "d.bin"});
  EXPECT_EQ(clean.err,
            kept + "blanktidy: 2 files looked at, 0 would change, 2 left alone (2 binary)\n");
  EXPECT_EQ(clean.status, 0);
  Result names = tree.run({"--check", "b.bin", "a.c"});
  EXPECT_EQ(names.out, "a.c\n");
  EXPECT_EQ(names.err, "");
  Result tidy = tree.run({"--verbose", "."});
  EXPECT_EQ(tidy.err,
            "a.c: tidied\nb.bin: binary, left alone\nc.c: tidied\n"
            "d.bin: binary, left alone\n"
            "blanktidy: 4 files looked at, 2 changed (2 lines), 2 left alone (2 binary)\n");
  EXPECT_EQ(tidy.status, 1);
  EXPECT_EQ(tree.read("b.bin"), "b \n\0"s);
}

// The summary counts each line that changes, each line dropped at the end
// too, alike for the diff, the findings and the run in place.
TEST(BlanktidyTree, SummaryCountsLinesAlike) {
  Tree tree;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--diff"}, {"--check"}, {"--check", "--format=json"}, {}}) {
    tree.write("a.c", "a \nb\n\n \n");
    args.insert(args.end(), {"--verbose", "--final-newline", "--jobs=1", "a.c"});
    Result r = tree.run(args);
    std::string would = args[0] == "--verbose" ? "changed" : "would change";
    EXPECT_TRUE(r.err.ends_with("blanktidy: 1 file looked at, 1 " + would + " (3 lines)\n"))
        << args[0] << ": " << r.err;
  }
  EXPECT_EQ(tree.read("a.c"), "a\nb\n");
}

// A standard output that fails (a full disk) is a write error, said once
// however many files follow, with status 2; a reader that goes away ends the
// run without a word, as SIGPIPE ends the conventional tools. No file
// changes and no temporary file is left.
TEST(BlanktidyTree, OutputFailureSaidOnce) {
  Tree tree;
  std::vector<std::string> files;
  std::string big;
  while (big.size() < (256 << 10)) big += "a line of text  \n";
  for (int i = 0; i < 5; ++i) {
    files.push_back("f" + std::to_string(i) + ".c");
    tree.write(files.back(), big);
  }
  for (std::vector<std::string> options :
       {std::vector<std::string>{"--diff"}, {"--check", "--verbose"}, {"--check"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), files.begin(), files.end());
    Result full = tree.run(args, {.stdout_file = "/dev/full"});
    std::string counts;  // --verbose: the counts follow
    if (options.size() > 1) {
      counts = "blanktidy: 5 files looked at, 5 would change (" +
               std::to_string(5 * std::count(big.begin(), big.end(), '\n')) + " lines)\n";
    }
    EXPECT_EQ(full.err, "blanktidy: Write error: No space left on device\n" + counts) << options[0];
    EXPECT_EQ(full.status, 2) << options[0];
    if (options.size() == 1) continue;  // the names alone fit in a pipe
    Result closed = tree.run(args, {.stdout_limit = 1});
    EXPECT_EQ(closed.err, "") << options[0];
    EXPECT_EQ(closed.status, 128 + SIGPIPE) << options[0];
    // Started with SIGPIPE ignored, the closed pipe is a write error.
    Result ignored = tree.run(args, {.ignore_sigpipe = true, .stdout_limit = 1});
    EXPECT_EQ(ignored.err.substr(0, ignored.err.find('\n') + 1),
              "blanktidy: Write error: Broken pipe\n")
        << options[0];
    EXPECT_EQ(ignored.status, 2) << options[0];
  }
  EXPECT_EQ(tree.read("f4.c"), big);
  EXPECT_EQ(tree.names().size(), files.size());
}

// The reader of standard input's tidied text goes away in an in-place run
// of many files: the run ends as by SIGPIPE, each file either tidied whole
// or as it was, and no temporary file is left; the same for --check's names.
TEST(BlanktidyTree, ReaderGoneEndsRunWithFilesWhole) {
  Tree tree;
  std::vector<std::string> args{"-"};
  for (int i = 0; i < 300; ++i) {
    args.push_back("f");
    args.back().append(std::to_string(i)).append(".c");
    tree.write(args.back(), "x \n");
  }
  std::string input;
  while (input.size() < (1 << 20)) input += "a line  \n";
  std::set<std::string> names = tree.names();
  Result r = tree.run(args, {.input = input, .stdout_limit = 1});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 128 + SIGPIPE);
  EXPECT_EQ(tree.names(), names);
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string text = tree.read(args[i]);
    EXPECT_TRUE(text == "x \n" || text == "x\n") << args[i] << ": " << text;
  }
  args[0] = "--check";
  for (int i = 0; i < 3000; ++i) {  // more names than a pipe holds (64 KiB)
    args.push_back("a-name-long-enough-that-the-names-fill-a-pipe-");
    args.back().append(std::to_string(i)).append(".c");
    tree.write(args.back(), "x \n");
  }
  Result check = tree.run(args, {.stdout_limit = 1});
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.status, 128 + SIGPIPE);
}

// What is not a regular file is left alone with a message (an empty
// directory, walked, adds nothing); a file that cannot be read is reported
// with the system's reason and status 2; the others are still tidied.
TEST(BlanktidyTree, LeavesOthersAlone) {
  Tree tree;
  tree.write("a.c", "a \n");
  tree.write("b.c", "b \n");
  ASSERT_EQ(symlink("a.c", tree.path("link.c").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.path("fifo.c").c_str(), 0644), 0);
  fs::create_directory(tree.path("dir"));
  Result r = tree.run({"link.c", "a.c", "dir", "missing.c", "fifo.c", "b.c"});
  EXPECT_EQ(r.err,
            "link.c: symbolic link, left alone\n"
            "missing.c: No such file or directory\n"
            "fifo.c: not a regular file, left alone\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tree.read("a.c"), "a\n");
  EXPECT_EQ(tree.read("b.c"), "b\n");
  EXPECT_TRUE(fs::is_symlink(tree.path("link.c")));

  // A name given again is handled once, also when spelt another way.
  tree.write("d.c", "d \n");
  fs::create_directory(tree.path("sub"));
  Result twice = tree.run({"--jobs=2", "d.c", "d.c", "./d.c", "sub/../d.c"});
  EXPECT_EQ(twice.err, "");
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(tree.read("d.c"), "d\n");

  // Left alone is no failure: status 1 for the change, 0 without one.
  tree.write("c.c", "c \n");
  EXPECT_EQ(tree.run({"link.c", "dir", "c.c"}).status, 1);
  EXPECT_EQ(tree.run({"link.c", "dir", "c.c"}).status, 0);
}

// Runs the child as the user nobody when the test runs as root (root may
// write any file), so that "may not write" means something.
std::function<void()> as_unprivileged(const Tree& tree) {
  if (geteuid() != 0) return {};
  fs::path root = tree.path("");
  EXPECT_EQ(chown(root.c_str(), 65534, 65534), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  return [] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
  };
}

// A copy of the program in bin that nobody may run: a build under a
// directory only root may enter (root's home) is out of its reach.
std::string program_in(const Tree& bin) {
  chmod(bin.path("").c_str(), 0755);
  std::string program = bin.path("blanktidy");
  fs::copy_file(kProgram, program);
  return program;
}

// A file the user may not write, and one in a directory the user may not
// write, are left as they were (status 2); the run goes on.
TEST(BlanktidyTree, UnwritableLeftAlone) {
  Tree tree;
  tree.write("ro.c", "ro \n", 0444);
  tree.write("ok.c", "ok \n");
  tree.write("ro/inside.c", "in \n");
  tree.write("ro/clean.c", "in\n", 0444);
  auto setup = as_unprivileged(tree);
  Tree bin;
  std::string program = setup ? program_in(bin) : kProgram;
  chmod(tree.path("ro").c_str(), 0555);
  struct stat ro = stat_of(tree.path("ro.c"));
  Result r =
      tree.run({"ro.c", "ro/inside.c", "ro/clean.c", "ok.c"}, {.child_setup = setup}, program);
  EXPECT_EQ(r.err, "ro.c: Permission denied\nro/inside.c: Permission denied\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tree.read("ro.c"), "ro \n");
  EXPECT_TRUE(same_inode_and_time(stat_of(tree.path("ro.c")), ro));
  EXPECT_EQ(tree.read("ro/inside.c"), "in \n");
  EXPECT_EQ(tree.read("ok.c"), "ok\n");
  std::set<std::string> want = {"ok.c", "ro", "ro.c", "ro/clean.c", "ro/inside.c"};
  EXPECT_EQ(tree.names(), want);
  // --check reads only: it names them.
  Result check = tree.run({"--check", "ro.c", "ro/inside.c"}, {.child_setup = setup}, program);
  EXPECT_EQ(check.out, "ro.c\nro/inside.c\n");
  EXPECT_EQ(check.status, 1);
}

// The rights of a file replaced: owner, group, mode, access ACL and extended
// attributes are those of the original, none dropped and none added (an ACL
// inherited from the directory); where one cannot be kept the file is left
// alone with a message (status 2). Each setup runs as the runner on f.c
// (mode 0644); with as_nobody, as root, the tree is given to nobody, who runs
// blanktidy.
struct RightsCase {
  const char* name;
  std::string setup;  // shell commands in the tree
  bool needs_root;
  bool as_nobody;
  std::string err;  // empty: replaced with every right; else left alone with this
};

void PrintTo(const RightsCase& c, std::ostream* os) {
  *os << c.name;
}

class BlanktidyRights : public ::testing::TestWithParam<RightsCase> {};

// Owner, group, mode, the ACL and every extended attribute of a file.
std::string rights_of(const Tree& tree, const std::string& name) {
  struct stat st = stat_of(tree.path(name));
  Result shown = tree.run({"-c", "getfacl -n -p " + name + " && getfattr -d -m - -e hex " + name},
                          {.merge_stderr = true}, "/bin/sh");
  char mode[16];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode + "\n" +
         shown.out;
}

TEST_P(BlanktidyRights, KeptOrLeftAlone) {
  const RightsCase& c = GetParam();
  if ((c.needs_root || c.as_nobody) && geteuid() != 0) GTEST_SKIP() << "needs root";
  Tree tree;
  tree.write("f.c", "x  \n");
  auto setup = c.as_nobody ? as_unprivileged(tree) : std::function<void()>();
  Tree bin;
  std::string program = setup ? program_in(bin) : kProgram;
  Result made = tree.run({"-c", c.setup}, {.merge_stderr = true}, "/bin/sh");
  if (made.status == 127 || made.out.find("not supported") != std::string::npos) {
    GTEST_SKIP() << "no ACL or extended attribute tools or support: " << made.out;
  }
  ASSERT_EQ(made.status, 0) << made.out;
  std::string before = rights_of(tree, "f.c");
  struct stat st = stat_of(tree.path("f.c"));

  Result r = tree.run({"f.c"}, {.child_setup = setup}, program);
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree.read("f.c"), "x\n");
  } else {
    EXPECT_EQ(r.err, "f.c: " + c.err + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(tree.read("f.c"), "x  \n");
    EXPECT_TRUE(same_inode_and_time(stat_of(tree.path("f.c")), st));
  }
  EXPECT_EQ(rights_of(tree, "f.c"), before);
  EXPECT_EQ(tree.names(), std::set<std::string>{"f.c"});
}

// A file capability: cap_net_bind_service, permitted and effective.
const std::string kCapability = "0x0100000200040000000000000000000000000000";

INSTANTIATE_TEST_SUITE_P(
    Cases, BlanktidyRights,
    ::testing::Values(
        RightsCase{"named_user_acl", "setfacl -m u:nobody:rw-,g::--- f.c", false, false, ""},
        RightsCase{"group_bits_not_mask", "setfacl -n -m g:nogroup:rwx,g::r--,m::r-x f.c", false,
                   false, ""},
        RightsCase{"inherited_acl_not_added", "chmod 0600 f.c && setfacl -d -m u:nobody:rwx .",
                   false, false, ""},
        RightsCase{"user_attributes",
                   "setfattr -n user.one -v 1 f.c && setfattr -n user.binary -v 0x00ff0a20 f.c &&"
                   " setfattr -n user.empty f.c &&"
                   " setfattr -n user.long -v \"$(printf '%200s' '' | tr ' ' a)\" f.c",
                   false, false, ""},
        RightsCase{"trusted_and_capability",
                   "setfattr -n trusted.one -v 1 f.c && chmod 0755 f.c &&"
                   " setfattr -n security.capability -v " +
                       kCapability + " f.c",
                   true, false, ""},
        RightsCase{"other_owner", "chown nobody:nogroup f.c && chmod 06750 f.c", true, false, ""},
        RightsCase{"own_setuid_file", "chmod 04755 f.c", true, true, ""},
        RightsCase{"other_users_file", "chown root:nogroup f.c && chmod 0664 f.c", true, true,
                   "its owner cannot be kept (Operation not permitted), left alone"},
        RightsCase{"group_not_the_users", "chown nobody:root f.c", true, true,
                   "its group cannot be kept (Operation not permitted), left alone"},
        // The new file gets the group from the directory, but the kernel
        // clears its set-group-ID bit for a user outside the group.
        RightsCase{"setgid_of_a_group_not_the_users",
                   "chgrp root . f.c && chmod 2775 . && chmod 02755 f.c", true, true,
                   "its mode cannot be kept (Operation not permitted), left alone"}),
    [](const ::testing::TestParamInfo<RightsCase>& info) { return info.param.name; });

// A write that fails in the middle (the file size limit here, a full disk
// below) leaves the original byte for byte and no temporary file.
TEST(BlanktidyTree, FailedWriteLeavesOriginal) {
  Tree tree;
  std::string big = "first line   \n";
  while (big.size() < (1 << 20)) big += "a line of text that fills the file\n";
  tree.write("big.c", big);
  tree.write("small.c", "small \n");
  Result r = tree.run({"big.c", "small.c"}, {.child_setup = [] {
                        rlimit limit = {256 * 1024, 256 * 1024};
                        setrlimit(RLIMIT_FSIZE, &limit);
                      }});
  EXPECT_EQ(r.err, "big.c: File too large\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tree.read("big.c"), big);
  EXPECT_EQ(tree.read("small.c"), "small\n");
  EXPECT_EQ(tree.names(), (std::set<std::string>{"big.c", "small.c"}));
}

TEST(BlanktidyTree, FullDiskLeavesOriginal) {
  Tree tree;
  fs::create_directory(tree.path("disk"));
  if (mount("tmpfs", tree.path("disk").c_str(), "tmpfs", 0, "size=512k") != 0) {
    GTEST_SKIP() << "no tmpfs mount: " << std::strerror(errno);
  }
  std::string big = "first line   \n";
  while (big.size() < 300 * 1024) big += "a line of text that fills the disk\n";
  tree.write("disk/big.c", big);
  Result r = tree.run({"disk/big.c"});
  EXPECT_EQ(r.err, "disk/big.c: No space left on device\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tree.read("disk/big.c"), big);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(tree.path("disk"))) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::set<std::string>{"big.c"});
  umount(tree.path("disk").c_str());
}

// Whether the directory dir holds one of blanktidy's temporary files.
bool holds_temporary(const std::string& dir) {
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(dir, ignored)) {
    if (e.path().filename().string().starts_with(".blanktidy-temp.")) return true;
  }
  return false;
}

// In the child before the program starts: a watcher process that waits until
// there is a temporary file in dir (or 10 s), then does then() and ends.
void fork_watcher(const std::string& dir, const std::function<void()>& then, int keep_fd = -1) {
  if (fork() != 0) return;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fd != keep_fd) close(fd);
  }
  for (int i = 0; i < 1000 && !holds_temporary(dir); ++i) usleep(10000);
  then();
  _exit(0);
}

// A signal that ends the run removes the temporary files: here a.c is tidied
// and waits to be committed after standard input, which never ends.
TEST(BlanktidyTree, SignalRemovesTemporaryFiles) {
  for (int sig : {SIGTERM, SIGINT}) {
    Tree tree;
    tree.write("a.c", "a  \n");
    Result r = tree.run({"--jobs=2", "-", "a.c"}, {.keep_stdin_open = true, .child_setup = [sig] {
                                                     pid_t program = getpid();
                                                     fork_watcher(".", [&] { kill(program, sig); });
                                                   }});
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(tree.read("a.c"), "a  \n");
    EXPECT_EQ(tree.names(), std::set<std::string>{"a.c"});
  }
}

// A symbolic link to another directory in the middle of a name: the file
// there is not touched and no temporary file is made in it, whichever way
// the name is spelt; the link as the whole name is left alone as ever.
TEST(BlanktidyTree, LinkInNameLeftAlone) {
  Tree tree;
  tree.write("other/x.c", "x \n");
  tree.write("proj/ok.c", "ok \n");
  ASSERT_EQ(symlink("../other", tree.path("proj/sub").c_str()), 0);
  const std::string link = ": a directory of the name is a symbolic link, left alone\n";
  for (const std::string& name :
       std::vector<std::string>{"proj/sub/x.c", "./proj//sub/./x.c", "proj/sub/../proj/ok.c",
                                "proj/sub/../x.c", tree.path("proj/sub/x.c")}) {
    Result r = tree.run({name, "proj/ok.c", "proj/../proj/ok.c"});
    EXPECT_EQ(r.err, name + link) << name;
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(tree.read("other/x.c"), "x \n") << name;
    EXPECT_EQ(tree.read("proj/ok.c"), "ok\n") << name;
    EXPECT_EQ(tree.names(), (std::set<std::string>{"other", "other/x.c", "proj", "proj/ok.c"}))
        << name;
    tree.write("proj/ok.c", "ok \n");
  }
  Result whole = tree.run({"proj/sub"});
  EXPECT_EQ(whole.err, "proj/sub: symbolic link, left alone\n");
}

// The directory of a name swapped for a link to another one while the file
// waits for its batch (which waits for standard input here): the tidied file
// goes to the directory that was opened, never through the new link.
TEST(BlanktidyTree, LinkSwappedInDuringRun) {
  Tree tree;
  tree.write("other/x.c", "other \n");
  tree.write("proj/sub/x.c", "x \n");
  std::string root = tree.path("");
  Result r = tree.run({"proj/sub/x.c", "-"}, {.child_setup = [root] {
                        int input[2];
                        if (pipe(input) != 0 || dup2(input[0], 0) != 0) _exit(126);
                        fork_watcher(
                            root + "/proj/sub",
                            [&] {
                              rename((root + "/proj/sub").c_str(), (root + "/proj/real").c_str());
                              if (symlink("../other", (root + "/proj/sub").c_str()) == 0) {
                                close(input[1]);
                              }
                            },
                            input[1]);
                        close(input[0]);
                        close(input[1]);
                      }});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(tree.read("other/x.c"), "other \n");
  EXPECT_EQ(tree.read("proj/real/x.c"), "x\n");
  EXPECT_EQ(tree.names(),
            (std::set<std::string>{"other", "other/x.c", "proj", "proj/real", "proj/real/x.c"}));
}

// Temporary files left by a run that was killed are neither tidied nor
// named, as arguments; the run goes on with the others.
TEST(BlanktidyTree, TemporaryFilesNotTidied) {
  Tree tree;
  const std::vector<std::string> left = {".blanktidy-temp.aB3xY9", "sub/.blanktidy-temp.000000",
                                         ".blanktidy.Qz81ab"};
  for (const std::string& name : left) tree.write(name, "left \n");
  tree.write("a.c", "a \n");
  std::vector<std::string> args = left;
  args.push_back("a.c");
  args.insert(args.begin(), "--check");
  Result check = tree.run(args);
  EXPECT_EQ(check.out, "a.c\n");
  EXPECT_EQ(check.err, "");
  args.erase(args.begin());
  Result r = tree.run(args);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  for (const std::string& name : left) EXPECT_EQ(tree.read(name), "left \n") << name;
  EXPECT_EQ(tree.read("a.c"), "a\n");
}

// A sparse file (text with a trailing blank, then a hole) is left alone like
// a binary file, not written out in full.
TEST(BlanktidyTree, SparseFileLeftAlone) {
  Tree tree;
  std::string text;
  while (text.size() < 9000) text += "text with a trailing blank \n";
  tree.write("sparse.txt", text);
  ASSERT_EQ(truncate(tree.path("sparse.txt").c_str(), 64 << 20), 0);
  struct stat before = stat_of(tree.path("sparse.txt"));
  if (before.st_blocks * 512 >= before.st_size / 2) GTEST_SKIP() << "no holes in this file system";
  Result r = tree.run({"sparse.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  Result verbose = tree.run({"--check", "--verbose", "sparse.txt"});
  EXPECT_EQ(verbose.err,
            "sparse.txt: sparse file, left alone\n"
            "blanktidy: 1 file looked at, 0 would change, 1 left alone (1 sparse)\n");
  EXPECT_EQ(verbose.status, 0);
  struct stat after = stat_of(tree.path("sparse.txt"));
  EXPECT_TRUE(same_inode_and_time(before, after));
  EXPECT_EQ(after.st_blocks, before.st_blocks);
}

// Memory runs out (each buffer of a file after the first fails): each file
// is reported, none is changed and no temporary file is left.
TEST(BlanktidyTree, OutOfMemoryLeavesNoTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
#endif
  Tree tree;
  std::vector<std::string> args = {"--jobs=1"};
  std::string err;
  for (int i = 0; i < 20; ++i) {
    std::string name = std::to_string(i);
    name += ".c";
    tree.write(name, "int x; \n");
    args.push_back(name);
    err += name + ": out of memory, left alone\n";
  }
  std::set<std::string> names = tree.names();
  Result r = tree.run(args, {.child_setup = [] {
                        setenv("LD_PRELOAD", ALLOC_FAILS_PATH, 1);
                        setenv("ALLOC_FAILS_SIZE", "131072", 1);
                        setenv("ALLOC_FAILS_AFTER", "1", 1);
                      }});
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tree.names(), names);
  EXPECT_EQ(tree.read("0.c"), "int x; \n");
}

// Memory that runs out anywhere (every n-th allocation of any size fails,
// from the walk and the jobs to the reports and the committer): no abort,
// each file tidied or as it was, no temporary file left, status 2 with
// "out of memory" for each file failed, and files that memory did not fail
// are tidied.
TEST(BlanktidyTree, OutOfMemoryInAnyThread) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
#endif
  Tree tree;
  std::vector<std::string> files;
  for (const char* dir : {"a", "b", "c", "d"}) {
    for (int i = 0; i < 12; ++i) files.push_back(std::string(dir) + "/" + std::to_string(i) + ".c");
  }
  for (const std::string& f : files) tree.write(f, "        x; \n");
  const std::set<std::string> names = tree.names();
  bool some_failed = false, some_tidied = false;
  for (const char* every : {"5", "23", "61", "127", "251"}) {
    for (const char* after : {"0", "150", "300"}) {
      for (const char* mode : {"--fold", "--diff", "--check"}) {
        Result r = tree.run({"--jobs=4", mode, "."}, {.child_setup = [=] {
                              setenv("LD_PRELOAD", ALLOC_FAILS_PATH, 1);
                              setenv("ALLOC_FAILS_EVERY", every, 1);
                              setenv("ALLOC_FAILS_AFTER", after, 1);
                            }});
        std::string label = std::string(every) + " " + after + " " + mode;
        ASSERT_TRUE(r.status == 1 || r.status == 2) << label << ": " << r.status;
        EXPECT_EQ(r.status == 2, r.err.find("out of memory") != std::string::npos)
            << label << ": " << r.err;
        EXPECT_EQ(tree.names(), names) << label;
        for (const std::string& f : files) {
          std::string text = tree.read(f);
          bool tidied = text == "\tx;\n";
          ASSERT_TRUE(tidied || text == "        x; \n") << label << ": " << f << ": " << text;
          if (tidied) tree.write(f, "        x; \n");
          some_tidied = some_tidied || tidied;
        }
        some_failed = some_failed || r.status == 2;
      }
    }
  }
  EXPECT_TRUE(some_failed);
  EXPECT_TRUE(some_tidied);
}

// The flushes and renames of a run (and with reads, its reads of files),
// from a preloaded log.
std::vector<std::string> flushes(const Tree& tree, const std::vector<std::string>& args,
                                 bool reads = false) {
  std::string log = tree.path("flush.log");
  Result r = tree.run(args, {.child_setup = [log, reads] {
                        setenv("LD_PRELOAD", FLUSH_LOG_PATH, 1);
                        setenv("FLUSH_LOG", log.c_str(), 1);
                        if (reads) setenv("FLUSH_LOG_READS", "1", 1);
                        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
                      }});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  fs::remove(log);
  return lines;
}

std::string directory_id(const std::string& path) {
  struct stat st = stat_of(path);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Each directory that got a changed file is flushed after the renames into
// it (once for the renames of a batch) and before the run ends: a file
// reported changed is so after a power loss.
TEST(BlanktidyTree, FlushesDirectoriesAfterRenames) {
  Tree tree;
  for (const char* name : {"one/a.c", "one/b.c", "two/c.c", "two/clean.c"}) {
    tree.write(name, std::string(name).ends_with("clean.c") ? "x\n" : "x \n");
  }
  std::vector<std::string> log =
      flushes(tree, {"--jobs=4", "one/a.c", "one/b.c", "two/c.c", "two/clean.c"});
  std::map<std::string, int> renames;  // into each directory
  for (const char* dir : {"one", "two"}) {
    std::string id = directory_id(tree.path(dir));
    auto last = std::find(log.rbegin(), log.rend(), "rename directory " + id);
    ASSERT_NE(last, log.rend()) << dir;
    EXPECT_EQ(std::count(log.rbegin(), last, "fsync directory " + id), 1) << dir;
    renames[dir] = static_cast<int>(std::count(log.begin(), log.end(), "rename directory " + id));
  }
  EXPECT_EQ(renames, (std::map<std::string, int>{{"one", 2}, {"two", 1}}));
}

// A file that fits a piece is read once, whatever it needs: clean or not,
// lexed or not, checked or tidied in place (the part before the first change
// is written from memory, not read again).
TEST(BlanktidyTree, SmallFileReadOnce) {
  const std::map<std::string, std::string> files = {{"clean.c", "int x;\n"},
                                                    {"clean.txt", "a\n\tb\n"},
                                                    {"dirty.c", "int y; \n// z\t\n"},
                                                    {"raw.cpp", "auto s = R\"(a )\"; \n"},
                                                    {"empty.c", ""}};
  for (bool check : {true, false}) {
    Tree tree;
    std::vector<std::string> args = {"--jobs=2"};
    if (check) args.push_back("--check");
    for (const auto& [name, text] : files) {
      tree.write(name, text);
      args.push_back(name);
    }
    std::vector<std::string> log = flushes(tree, args, true);
    EXPECT_EQ(std::count(log.begin(), log.end(), "read"), 4) << (check ? "--check" : "in place");
    EXPECT_EQ(tree.read("dirty.c"), check ? "int y; \n// z\t\n" : "int y;\n// z\n");
    EXPECT_EQ(tree.read("raw.cpp"), check ? "auto s = R\"(a )\"; \n" : "auto s = R\"(a )\";\n");
  }
}

// The data waiting to be written, system-wide, in KiB.
long dirty_kib() {
  std::ifstream meminfo("/proc/meminfo");
  long sum = 0;
  for (std::string line; std::getline(meminfo, line);) {
    if (line.starts_with("Dirty:") || line.starts_with("Writeback:")) {
      sum += std::atol(line.c_str() + line.find(':') + 1);
    }
  }
  return sum;
}

// With much unrelated data waiting to be written (kept so by a writer here,
// whatever else flushes it), the files of the run are flushed each by
// itself, not the whole file system with them.
TEST(BlanktidyTree, UnrelatedDirtyDataNotWaitedFor) {
  Tree tree;
  tree.write("a.c", "a \n");
  int fd = open(tree.path("dirty.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::string block(1 << 20, 'd');
    for (off_t at = 0; !stop; at = (at + (1 << 20)) % (256 << 20)) {
      if (pwrite(fd, block.data(), block.size(), at) < 0) return;
    }
  });
  for (int i = 0; i < 300 && dirty_kib() < (128 << 10); ++i) usleep(10000);
  bool dirty = dirty_kib() >= (64 << 10);
  std::vector<std::string> log;
  if (dirty) log = flushes(tree, {"a.c"});
  stop = true;
  writer.join();
  close(fd);
  if (!dirty) GTEST_SKIP() << "too little data waits to be written";
  EXPECT_EQ(std::count(log.begin(), log.end(), "syncfs"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "fsync file"), 1);
}

// Changed files waiting for their batch hold their directories open: under
// a low limit on open files the run still tidies every file.
TEST(BlanktidyTree, ManyFilesUnderLowFileLimit) {
  Tree tree;
  std::vector<std::string> args = {"--jobs=60"};
  for (int i = 0; i < 600; ++i) {
    std::string name = std::to_string(i % 7);
    name += "/";
    name += std::to_string(i);
    tree.write(name, "x \n");
    args.push_back(name);
  }
  Result r = tree.run(args, {.child_setup = [] {
                        rlimit limit = {256, 256};
                        setrlimit(RLIMIT_NOFILE, &limit);
                      }});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(tree.read("4/599"), "x\n");
}

// Outcomes come in the order of the arguments whatever the number of jobs,
// also when a large first file finishes last.
TEST(BlanktidyTree, JobsKeepArgumentOrder) {
  Tree tree;
  std::vector<std::string> args;
  std::string out, err;
  for (int i = 0; i < 300; ++i) {
    std::string name = std::to_string(i);
    name = "f" + name + ".c";
    args.push_back(name);
    if (i % 7 == 3) {
      err += name + ": No such file or directory\n";
      continue;
    }
    std::string text = i == 0 ? std::string(8 << 20, 'x') : "int v" + name + ";";
    tree.write(name, text + (i % 3 == 0 ? "  \n" : "\n"));
    if (i % 3 == 0) out += name + "\n";
  }
  for (const char* jobs : {"--jobs=1", "--jobs=8", "--jobs=300"}) {
    std::vector<std::string> a = args;
    a.insert(a.begin(), {"--check", jobs});
    Result r = tree.run(a);
    EXPECT_EQ(r.out, out) << jobs;
    EXPECT_EQ(r.err, err) << jobs;
    EXPECT_EQ(r.status, 2) << jobs;
  }
  args.insert(args.begin(), "--jobs=8");
  Result r = tree.run(args);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tree.read("f3.c"), "");  // missing: still missing (read gives nothing)
  EXPECT_EQ(tree.read("f6.c"), "int vf6.c;\n");
  EXPECT_EQ(tree.read("f0.c"), std::string(8 << 20, 'x') + "\n");
}

// A fault of the text rules (a literal of the output not that of the input,
// which the Tidier checks when it folds or expands) leaves the file, or
// standard input, as it was, with its line and column.
TEST(BlanktidyTree, LiteralFaultLeavesFile) {
  Tree tree;
  tree.write("f.c", "a  \n b @ \n");
  tree.write("g.c", "fine \n");
  Result r = tree.run({"--fold", "f.c", "g.c"}, {}, kFaulty);
  EXPECT_EQ(r.err,
            "f.c: line 2, column 4: a literal would change (a fault of blanktidy); left alone\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tree.read("f.c"), "a  \n b @ \n");
  EXPECT_EQ(tree.read("g.c"), "fine\n");
  EXPECT_EQ(tree.names(), (std::set<std::string>{"f.c", "g.c"}));
  // A TAB to expand, so that the Tidier (not the trim alone) makes it.
  Result in = testing_support::run_program({kFaulty, "--expand", "-"}, {.input = "x\t \n@"});
  EXPECT_EQ(in.out, "x\t \n@");
  EXPECT_EQ(in.err,
            "-: line 2, column 1: a literal would change (a fault of blanktidy); left alone\n");
  EXPECT_EQ(in.status, 2);
}

}  // namespace
