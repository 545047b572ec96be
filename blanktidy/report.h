// What blanktidy says about a run, apart from the files' messages: each
// line that would change (a finding) in the format --format asks for, the
// counts of the run (the summary on standard error, the closing notice of
// the GitHub format), and the progress line on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "blanktidy/options.h"

namespace blanktidy {

// What changed on a line, as bits.
enum Change : unsigned {
  kIndentation = 1,
  kInnerBlanks = 2,
  kBit7 = 4,
  kTrailing = 8,
  kLineEnd = 16,
  kMissingNewline = 32,
  kBlankLinesAtEnd = 64,
  kChanged = 128,  // none of the others (no rule changes a line otherwise)
};

// "indentation, trailing whitespace": the words of each change, in the
// order of the bits.
std::string describe_changes(unsigned changes);

// A line of a file that would change: its number and the column of its
// first byte that would change, both counted from 1 (columns in bytes).
struct Finding {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  unsigned changes = 0;
};

// The findings of one file as the options ask for them, the name escaped
// once for all of them:
//   text    FILE:LINE:COLUMN: what (-z: a NUL after FILE in place of the
//           colon; with colour, FILE:LINE:COLUMN: in bold)
//   github  ::error file=FILE,line=LINE,col=COLUMN,title=blanktidy::what
//   json    {"file":...,"line":...,"column":...,"kind":[...],"message":...}
class FindingFormat {
 public:
  FindingFormat(const Options& options, const std::string& name);
  void append(const Finding& finding, std::string& out) const;

 private:
  Format format_;
  bool colored_;
  char after_name_;
  std::string name_;  // as the format writes it
};

// A string as JSON writes it, in quotes, valid UTF-8 whatever the bytes:
// each byte that is not part of a UTF-8 character becomes U+FFFD. Sets
// *valid to whether every byte was.
std::string json_string(std::string_view bytes, bool* valid = nullptr);
// The bytes of a name as a JSON string of code points U+0000 to U+00FF,
// one a byte (what its Latin-1 encoding gives back).
std::string json_bytes(std::string_view bytes);
// A value as a GitHub Actions workflow command needs it: the message after
// "::" (% CR LF escaped), a property's value (: and , too).
std::string github_data(std::string_view text);
std::string github_property(std::string_view text);

// The counts of a run.
struct Tally {
  std::uint64_t files = 0;    // looked at
  std::uint64_t changed = 0;  // changed, or would change
  std::uint64_t lines = 0;    // their lines that change
  std::uint64_t binary = 0;   // left alone as binary
  std::uint64_t links = 0;    // symbolic links left alone
  std::uint64_t marked = 0;   // left alone by .gitattributes
  std::uint64_t sparse = 0;   // sparse files left alone
  std::uint64_t other = 0;    // left alone otherwise: not a regular file
  std::uint64_t failed = 0;   // could not be handled
};

// "12 files looked at, 3 would change (17 lines), 2 left alone (1 binary,
// 1 link)": would change with --check and --diff, changed in place.
std::string tally_text(const Options& options, const Tally& tally);

// The progress of a run on a terminal (standard error): files done and a
// rate, from a second into the run, redrawn a few times a second and
// cleared before anything else is written and at the end.
class Progress {
 public:
  explicit Progress(bool on);
  // n files are done (at a report; cheap when it is not time to redraw).
  void update(std::uint64_t n);
  // Clears the line, if one is shown.
  void clear();

 private:
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point next_;
};

// Ends the process as the conventional tools end when the reader of their
// standard output goes away: killed by SIGPIPE.
[[noreturn]] void end_by_sigpipe();

}  // namespace blanktidy
