// The one place that decides a file's rules: from its name (the language,
// and whether its trailing blanks are its content), the command line, and
// the .editorconfig files that apply to it. A file in place, standard input
// and git's filter process all ask a RuleBook.
//
// The name tells the language (languages.h): C and C++ sources are lexed,
// the languages with a reader keep the blanks of their literals, and only
// the languages that fold (refolds(), tidy.h) fold or expand; a name that
// tells none takes its #! line's language where the content is read
// (content.h), trimmed only; patches (.patch, .diff: a context line's
// blanks must match) and tab-separated values (.tsv: a trailing TAB is an
// empty field) are not trimmed.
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
//   indent_style = tab | space         languages that fold: the indentation of each
//                                      line (and nothing after it) folded or
//                                      expanded with a stop every tab_width
//                                      columns (default 8); --fold and
//                                      --expand win, for whole lines unless
//                                      --indent-only
// Other properties and values have no effect.
//
// .gitattributes (gitattributes.h), between the two: what a repository
// marks as content is left as it is, whatever the command line says; the
// line ends it gives yield to the command line's; what it says of
// whitespace only ever narrows what the others ask for:
//   binary, -text                      the file is left as it is
//   -whitespace                        the file is left as it is
//   whitespace (set, or a list of      the kinds of whitespace error it
//   git's rules: the default rules      names (git's rules, prefixes too):
//   and those named, -name dropping)   without blank-at-eol (trailing-space)
//                                      nothing is trimmed; without
//                                      blank-at-eof blank lines at the end
//                                      stay (--final-newline adds a line end
//                                      only); with tab-in-indent an
//                                      indent_style = tab folds nothing, with
//                                      indent-with-non-tab indent_style =
//                                      space expands nothing (--fold and
//                                      --expand win); with cr-at-eol a CR
//                                      before an LF stays where only
//                                      .editorconfig or text ask for LF
//   eol = lf | crlf                    every line end made that one, over
//                                      .editorconfig (--line-ends wins)
//   text, text = auto (without eol)    line ends made LF where .editorconfig
//                                      and --line-ends say nothing
// Other attributes have no effect; --no-gitattributes reads none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "blanktidy/editorconfig.h"
#include "blanktidy/gitattributes.h"
#include "blanktidy/options.h"
#include "blanktidy/tidy.h"

namespace blanktidy {

// The widest tab_width of an .editorconfig that is followed.
inline constexpr std::uint64_t kMaxEditorConfigWidth = 256;

// A file's rules, or why it is left as it is.
struct FileRules {
  std::optional<Rules> rules;  // nothing: the file is left as it is
  std::string kept;            // then why ("-text in .gitattributes, left alone")
};

class RuleBook {
 public:
  // With options.no_editorconfig no .editorconfig is read, with
  // options.no_gitattributes no .gitattributes. The options must
  // outlive the book. Made once for a run and shared by its threads.
  explicit RuleBook(const Options& options);
  ~RuleBook();
  RuleBook(const RuleBook&) = delete;
  RuleBook& operator=(const RuleBook&) = delete;

  // The rules for the file at path (relative to the current directory, or
  // absolute).
  FileRules for_file(std::string_view path) const;
  // Standard input: as a file named by --assume-filename (its attributes
  // those of that name in its work tree); without one, C and C++ with no
  // .editorconfig and no attributes.
  FileRules for_standard_input() const;
  // A blob that git filters, by its pathname in the work tree (the current
  // directory of the filter); nothing when it passes unchanged. clean applies
  // the rules; smudge the reverse of --fold or --expand (an expand of
  // the indentation alone reverses a fold of it; no --strip-bit7, the line
  // ends as they are), and passes other blobs unchanged. A blob that
  // .gitattributes leaves alone passes unchanged both ways.
  std::optional<Rules> for_blob(bool clean, std::string_view pathname) const;

 private:
  FileRules for_name(std::string_view path, bool configs) const;

  const Options& options_;
  std::unique_ptr<EditorConfig> editorconfig_;  // null: not read
  std::unique_ptr<GitAttributes> attributes_;   // null: not read
};

// Whether FastTrim does the rules (see fast_trim.h).
bool plain_trim(const Rules& rules);

}  // namespace blanktidy
