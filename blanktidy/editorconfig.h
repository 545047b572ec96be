// The .editorconfig files that apply to a file, resolved as the EditorConfig
// C library (libeditorconfig 0.12) resolves them, with each directory's file
// read and parsed once.
//
// For a file /d1/d2/name the files /.editorconfig, /d1/.editorconfig and
// /d1/d2/.editorconfig are applied in that order, the nearer one winning;
// `root = true` in a file's preamble drops what the files above it (and its
// own earlier sections) gave. A section [glob] applies when the glob matches:
// a glob without '/' matches the file's name in the file's directory or any
// directory below it; one with '/' matches the path relative to the
// .editorconfig's directory (a leading '/' is dropped). Globs: '*' (not '/'),
// '**', '?', [set], [!set], [a/b] (literal), {a,b} (nested), {num1..num2},
// '\' escapes; the library's translation to a regular expression is followed,
// quirks included (a {single} is literal, unpaired braces are literal, an
// unclosed [ never matches, a number in {1..3} may not start with 0).
//
// Lines: '#' or ';' first starts a comment, and so does either after a
// blank inside a line; keys are case-insensitive and so are the values read
// here; `key = value` or `key : value`; blanks around both are dropped.
// Lines the library rejects (a '[' without ']', a line without '=' or ':')
// are skipped here, where the library fails the lookup altogether. Lines are
// taken whole (the library splits lines of 5,000 bytes or more).
//
// The values read: trim_trailing_whitespace and insert_final_newline
// (true/false), end_of_line (lf/crlf/cr), indent_style (tab/space), and
// tab_width: tab_width if given, else indent_size when it is a number
// (`indent_size = tab` gives no width of its own). Anything else, `unset`
// included, leaves the property unset (std::nullopt); a width must be a
// decimal number from 1 to 2^64 - 1. As in the library, `tab_width = unset`
// is not replaced by a numeric indent_size.
//
// Safety: a .editorconfig is opened with openat2 and RESOLVE_NO_SYMLINKS, or
// through its directories from / one component at a time with O_NOFOLLOW
// where the kernel lacks openat2, so no symbolic link is followed: a
// link (or a FIFO, device or directory) named .editorconfig is ignored, and
// so is every .editorconfig at or below a directory reached through a link.
// A file of more than 1 MiB is ignored as a whole (as if absent).
// Pathological globs are bounded: a match that takes more than a fixed
// number of steps fails.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace blanktidy {

enum class LineEnd { lf, crlf, cr };
enum class IndentStyle { tab, space };

struct EditorConfigProperties {
  std::optional<bool> trim_trailing_whitespace;
  std::optional<bool> insert_final_newline;
  std::optional<LineEnd> end_of_line;
  std::optional<IndentStyle> indent_style;
  std::optional<std::uint64_t> tab_width;
  bool operator==(const EditorConfigProperties&) const = default;
};

class EditorConfig {
 public:
  // Takes the current directory (getcwd, which has no links) for the
  // relative paths given to lookup().
  EditorConfig();
  ~EditorConfig();
  EditorConfig(const EditorConfig&) = delete;
  EditorConfig& operator=(const EditorConfig&) = delete;

  // The properties for the file at path: absolute, or relative to the
  // directory current when this object was made. Empty and "." components
  // are dropped and ".." drops the component before it, without looking at
  // the file system. The file itself need not exist. Thread-safe: each
  // directory's .editorconfig is read and parsed at its first use (by each
  // thread that asks for it before the first has it ready) and the first
  // result is kept for the life of this object: later changes to the file
  // are not seen, and the memory grows with the directories looked up.
  EditorConfigProperties lookup(std::string_view path);

 private:
  struct Cache;
  std::string cwd_;
  std::unique_ptr<Cache> cache_;
};

// Whether the section name `section` of the .editorconfig in directory
// `dir` (absolute, no trailing '/', "" for /) applies to the absolute path
// `path`, which lies below dir. For tests and benchmarks.
bool editorconfig_section_matches(std::string_view dir, std::string_view section,
                                  std::string_view path);

namespace detail {
// dir's .editorconfig opened one component at a time from / (what lookups
// do where the kernel has no openat2); -1 when that fails. For tests.
int open_config_by_components(std::string_view dir);
}  // namespace detail

}  // namespace blanktidy
