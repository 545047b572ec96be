// The languages blanktidy reads, and how a file is told to be in one: one
// table (languages.cpp) of each language's name, its file name suffixes,
// its well-known file names, the interpreters of a #! line that run it, and
// the LineReader that reads it. C and C++ are lexed by the Tidier itself
// (lex.h); a file of no language is trimmed everywhere.
#pragma once

#include <memory>
#include <string_view>

#include "blanktidy/languages/line_reader.h"

namespace blanktidy {

// A file that may be C or C++ (a .h file, standard input without a name) is
// lexed as both.
enum class Language {
  c,
  cpp,
  c_or_cpp,
  markdown,
  other,
  python,
  javascript,  // JSX too
  typescript,  // no JSX
  tsx,
  go,
  rust,
  shell,
  yaml,
  makefile,
};

// C, C++ or either: lexed.
inline bool lexed(Language language) {
  return language == Language::c || language == Language::cpp || language == Language::c_or_cpp;
}

// The language of a file by its last component: a suffix (for C and C++ the
// ones GCC compiles, the capitals too), else a well-known name (Makefile,
// .bashrc, ...); else other.
Language language_for(std::string_view file_name);

// The language of a file of no telling name by its first line: "#!" and an
// interpreter (a path, or /usr/bin/env with its options and assignments
// before the name; a version after it: python3, python3.12); else other.
Language language_for_first_line(std::string_view first_line);

// Its name, for messages ("Python").
std::string_view language_name(Language language);

// What --fold and --expand may change in a language, outside its literals:
// nothing (it is trimmed only: its indentation is its own, or is syntax),
// both, or expand alone with a stop every 8 columns (as Python reads a TAB).
enum class Refold : std::uint8_t { none, both, expand_by_8 };
Refold refold_of(Language language);

// The reader of a language that has one (not C, C++ or other), else null.
std::unique_ptr<LineReader> make_line_reader(Language language);
bool has_reader(Language language);

}  // namespace blanktidy
