// The command line of blanktidy.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blanktidy/tidy.h"

namespace blanktidy {

// --format: how --check writes what it finds.
enum class Format { text, github, json };
// --color: whether the findings of --verbose --check are in colour.
enum class Color { auto_, always, never };

struct Options {
  Mode mode = Mode::trim;
  Stops stops;
  bool indent_only = false;  // --indent-only: --fold or --expand of the indentation alone
  bool strip_bit7 = false;
  bool final_newline = false;           // --final-newline: FinalNewline::exact
  LineEnds line_ends = LineEnds::keep;  // --line-ends=lf|crlf
  bool check = false;
  bool null_names = false;  // -z: names on standard output end in NUL, not LF
  // --diff: change nothing, write a unified diff of each file that would change.
  bool diff = false;
  // --verbose: name each file changed; with --check, each line that would change.
  bool verbose = false;
  Format format = Format::text;
  Color color = Color::auto_;
  // Whether the findings are in colour: --color, standard output a terminal
  // and NO_COLOR, resolved by the command line.
  bool colored = false;
  bool quiet = false;  // --quiet: no progress and no summary on standard error
  // Whether the run ends with a summary on standard error (a FILE given,
  // standard error a terminal or --verbose, no --quiet), resolved by the
  // command line: then the lines of each changed file are counted.
  bool summary = false;
  // Whether a reader of standard output that goes away ends the run as by
  // SIGPIPE (the signal was not ignored when the process started; else it
  // is a write error, as for the conventional tools).
  bool end_by_sigpipe = true;
  bool git_filter = false;         // git's long-running filter process on the standard streams
  std::size_t jobs = 0;            // 0: the number of CPUs
  std::string assume_filename;     // picks the rules for "-"; empty: C and C++
  bool no_editorconfig = false;    // --no-editorconfig: .editorconfig files are not read
  bool no_gitattributes = false;   // --no-gitattributes: .gitattributes files are not read
  std::vector<std::string> files;  // "-" is standard input; none: standard input
  // --exclude: lines of a .gitignore that the walks of directories apply
  std::vector<std::string> excludes;

  // Whether --check writes each line that would change (--verbose, or a
  // format other than text).
  bool findings() const { return check && !diff && (verbose || format != Format::text); }
};

// STOPS of --fold and --expand: "N" (every N columns, N >= 1) or "C1,C2,..."
// (columns counted from 1, ascending). Nothing when the text is not one.
std::optional<Stops> parse_stops(std::string_view text);

// What parse_command_line found: options to run with, or a text for standard
// output (--help, --version) or standard error (a bad command line), and the
// exit status that goes with it.
struct CommandLine {
  Options options;
  bool run = false;
  std::string out;
  std::string err;
  int status = 0;
};

CommandLine parse_command_line(int argc, char** argv);

}  // namespace blanktidy
