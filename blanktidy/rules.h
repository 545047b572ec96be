// The one place that decides a file's rules: from its name (the language,
// and whether its trailing blanks are its content), the command line, and
// the .editorconfig files that apply to it. A file in place, standard input
// and git's filter process all ask a RuleBook.
//
// The name: C and C++ sources are lexed, and only they fold or expand;
// Markdown keeps its hard line breaks and code; patches (.patch, .diff: a context
// line's blanks must match) and tab-separated values (.tsv: a trailing TAB
// is an empty field) are not trimmed.
//
// .editorconfig, for what the command line leaves open (the command line
// wins for every file):
//   trim_trailing_whitespace = false   nothing is trimmed; true: trimmed
//                                      (also a patch or a .tsv)
//   insert_final_newline = true        a line end added where text ends
//                                      without one; false: the end stays as
//                                      it is (--final-newline wins)
//   end_of_line = lf | crlf            every line end made that one; cr: left
//                                      as they are (--line-ends wins)
//   indent_style = tab | space         C and C++: the indentation of each
//                                      line (and nothing after it) folded or
//                                      expanded with a stop every tab_width
//                                      columns (default 8); --fold and
//                                      --expand win, for whole lines unless
//                                      --indent-only
// Other properties and values have no effect.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "blanktidy/editorconfig.h"
#include "blanktidy/options.h"
#include "blanktidy/tidy.h"

namespace blanktidy {

// The widest tab_width of an .editorconfig that is followed.
inline constexpr std::uint64_t kMaxEditorConfigWidth = 256;

class RuleBook {
 public:
  // With options.no_editorconfig no .editorconfig is read. The options must
  // outlive the book. Made once for a run and shared by its threads.
  explicit RuleBook(const Options& options);
  ~RuleBook();
  RuleBook(const RuleBook&) = delete;
  RuleBook& operator=(const RuleBook&) = delete;

  // The rules for the file at path (relative to the current directory, or
  // absolute).
  Rules for_file(std::string_view path) const;
  // Standard input: as a file named by --assume-filename; without one, C and
  // C++ with no .editorconfig.
  Rules for_standard_input() const;
  // A blob that git filters, by its pathname in the work tree (the current
  // directory of the filter); nothing when it passes unchanged. clean applies
  // the rules; smudge the reverse of --fold or --expand (an expand of
  // the indentation alone reverses a fold of it; no --strip-bit7, the line
  // ends as they are), and passes other blobs unchanged.
  std::optional<Rules> for_blob(bool clean, std::string_view pathname) const;

 private:
  Rules for_name(std::string_view path, bool editorconfig) const;

  const Options& options_;
  std::unique_ptr<EditorConfig> editorconfig_;  // null: not read
};

// The language of a file, by its last component: the suffixes GCC compiles
// as C and C++ (the capitals too; .h is either), the usual ones of template
// implementation files, and .md and .markdown in any case.
Language language_for(std::string_view file_name);

// Whether FastTrim does the rules (see fast_trim.h).
bool plain_trim(const Rules& rules);

}  // namespace blanktidy
