/*
 * Works out a file's language from its name or its #! line, and turns a language into its printed
 * name, its line reader and its refolding rule. Both lookups walk one constant table from the top,
 * and the first row that matches wins. The functions that start from a language find its row by
 * the enum value instead, and fall back to a default when there is none, as for Language::other.
 * The table is the only shared state and never changes, so calls may come in any order.
 */
#include "blanktidy/languages/languages.h"

#include <algorithm>

#include "blanktidy/languages/go.h"
#include "blanktidy/languages/javascript.h"
#include "blanktidy/languages/makefile.h"
#include "blanktidy/languages/markdown.h"
#include "blanktidy/languages/python.h"
#include "blanktidy/languages/rust.h"
#include "blanktidy/languages/shell.h"
#include "blanktidy/languages/yaml.h"

namespace blanktidy {
namespace {

// A language: its words are separated by blanks. Suffixes follow the last
// dot of a name and match exactly (".C" is C++, ".c" C) unless any_case.
struct Row {
  Language language;
  std::string_view name;
  std::string_view suffixes;
  bool any_case;
  std::string_view file_names;
  std::string_view interpreters;
  Refold refold;
  // Null for a language without a LineReader, so test it before the call.
  std::unique_ptr<LineReader> (*make)();
};

// The constructor arguments are template arguments, so each instantiation is a plain function
// without parameters whose address fits Row::make.
template <class T, auto... kArgs>
std::unique_ptr<LineReader> make() {
  return std::make_unique<T>(kArgs...);
}

// An any_case row must spell its suffixes in small letters, since only the file's side is folded.
// Where a word list spans two literals, the blank at the end of the first keeps the words apart.
constexpr Row kLanguages[] = {
    {Language::c, "C", "c", false, "", "", Refold::both, nullptr},
    {Language::cpp, "C++", "cc cp cpp cxx c++ C CPP hh H hp hpp HPP hxx h++ inl ipp tpp tcc", false,
     "", "", Refold::both, nullptr},
    {Language::c_or_cpp, "C or C++", "h", false, "", "", Refold::both, nullptr},
    {Language::markdown, "Markdown", "md markdown", true, "", "", Refold::none,
     make<MarkdownReader>},
    {Language::python, "Python", "py pyi pyw", false, "SConstruct SConscript", "python pypy",
     Refold::expand_by_8, make<PythonReader>},
    {Language::javascript, "JavaScript", "js mjs cjs jsx", false, "", "node nodejs", Refold::both,
     make<JavaScriptReader, JavaScriptReader::Dialect::javascript>},
    {Language::typescript, "TypeScript", "ts mts cts", false, "", "ts-node", Refold::both,
     make<JavaScriptReader, JavaScriptReader::Dialect::typescript>},
    {Language::tsx, "TSX", "tsx", false, "", "", Refold::both,
     make<JavaScriptReader, JavaScriptReader::Dialect::tsx>},
    {Language::go, "Go", "go", false, "", "", Refold::none, make<GoReader>},
    {Language::rust, "Rust", "rs", false, "", "", Refold::both, make<RustReader>},
    {Language::shell, "shell", "sh bash dash ksh zsh mksh bats", false,
     ".bashrc .bash_profile .bash_login .bash_logout .profile .kshrc .mkshrc .zshrc .zshenv "
     ".zprofile .zlogin .zlogout Dockerfile Containerfile",
     "sh bash dash ksh zsh mksh ash", Refold::both, make<ShellReader>},
    {Language::yaml, "YAML", "yml yaml", false, ".clang-format .clang-tidy", "", Refold::none,
     make<YamlReader>},
    {Language::makefile, "Makefile", "mk mak", false, "Makefile makefile GNUmakefile", "make",
     Refold::none, make<MakefileReader>},
};

// Whether word is one of the blank-separated words.
bool among(std::string_view words, std::string_view word, bool any_case = false) {
  // The order of the arguments matters: a is the word looked for, b the table's. "MD" matches "md"
  // this way round, but not the other.
  auto same = [any_case](std::string_view a, std::string_view b) {
    if (!any_case) return a == b;
    // Setting bit 5 makes a capital letter small, and only a capital letter
    // or the letter itself becomes a given small letter.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return (x | 0x20) == y; });
  };
  while (!words.empty()) {
    // The last word has no blank after it: find gives npos, which min turns into the length left.
    std::size_t end = std::min(words.find(' '), words.size());
    if (same(word, words.substr(0, end))) return true;
    // Steps over the blank too, but not past the end. With "py pyi", end is 2 and 3 bytes go; then
    // end is 3 and min(4, 3) empties the view, which ends the loop.
    words.remove_prefix(std::min(end + 1, words.size()));
  }
  return false;
}

const Row* row_of(Language language) {
  for (const Row& row : kLanguages) {
    if (row.language == language) return &row;
  }
  return nullptr;
}

// The next word of a #! line, blanks and TABs before it skipped.
std::string_view next_word(std::string_view& line) {
  // The caller's view moves past the word returned. Once only blanks are left, this and each later
  // call return an empty word.
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(at);
  std::size_t end = std::min(line.find_first_of(" \t"), line.size());
  std::string_view word = line.substr(0, end);
  line.remove_prefix(end);
  return word;
}

}  // namespace

Language language_for(std::string_view file_name) {
  // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
  std::string_view name = file_name.substr(file_name.find_last_of('/') + 1);
  std::size_t dot = name.rfind('.');
  // A dot in front starts a hidden file's name, not a suffix: ".bashrc" goes on to the well-known
  // names below.
  if (dot != std::string_view::npos && dot != 0) {
    std::string_view suffix = name.substr(dot + 1);
    for (const Row& row : kLanguages) {
      if (among(row.suffixes, suffix, row.any_case)) return row.language;
    }
  }
  // Also reached when a suffix is in no row. The whole name is compared, so "Makefile.txt" is no
  // Makefile.
  for (const Row& row : kLanguages) {
    if (among(row.file_names, name)) return row.language;
  }
  return Language::other;
}

Language language_for_first_line(std::string_view line) {
  line = line.substr(0, line.find('\n'));
  if (!line.starts_with("#!")) return Language::other;
  line.remove_prefix(2);
  // With CR LF line ends the CR would otherwise stick to the last word, and "sh\r" matches no
  // interpreter.
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string_view word = next_word(line);
  std::string_view program = word.substr(word.find_last_of('/') + 1);
  if (program == "env") {
    // env's options and NAME=value assignments come before the program; -S
    // splits the rest of the line into words, which it already is here.
    for (;;) {
      word = next_word(line);
      // These options take the next word as their value, which would otherwise pass for the
      // program: in "env -u HOME python3", HOME is dropped and python3 ends the loop. The empty
      // word at the end of the line ends it too.
      if (word == "-u" || word == "-C" || word == "--unset" || word == "--chdir") {
        next_word(line);
      } else if (!word.starts_with('-') && word.find('=') == std::string_view::npos) {
        break;
      }
    }
    program = word.substr(word.find_last_of('/') + 1);
  }
  // python3, python3.12, ksh93: the version goes.
  std::size_t versioned = program.find_last_not_of("0123456789.");
  // In "python3.12" the last byte that is no digit or dot is the n at 5, so 6 bytes stay. A name
  // of digits and dots alone is left whole.
  if (versioned != std::string_view::npos) program = program.substr(0, versioned + 1);
  if (program.empty()) return Language::other;
  for (const Row& row : kLanguages) {
    if (among(row.interpreters, program)) return row.language;
  }
  return Language::other;
}

std::string_view language_name(Language language) {
  const Row* row = row_of(language);
  return row ? row->name : "text";
}

std::unique_ptr<LineReader> make_line_reader(Language language) {
  const Row* row = row_of(language);
  // Each call makes a new reader, which the caller owns.
  return row && row->make ? row->make() : nullptr;
}

Refold refold_of(Language language) {
  const Row* row = row_of(language);
  return row ? row->refold : Refold::none;
}

bool has_reader(Language language) {
  const Row* row = row_of(language);
  // Tests what make_line_reader tests, without making a reader.
  return row && row->make;
}

}  // namespace blanktidy
