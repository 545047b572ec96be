/*
 * Turns the arguments either into options to run with or into a finished text with an exit status.
 * parse_command_line goes through argv once, left to right, filling one CommandLine, while
 * parse_number and parse_stops check the numeric values; a mistake replaces that result with one
 * from usage_error. Conflicts that need the whole command line are looked for after the loop, so
 * the order of the options does not matter to them. Last, the state of the terminal and NO_COLOR
 * is resolved into Options and run becomes true; a return before that leaves nothing to tidy.
 */
#include "blanktidy/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace blanktidy {
namespace {

// The option names stand here and again in parse_command_line, with nothing tying the two
// together, so a change to one needs the same change in the other.
constexpr std::string_view kHelp =
    "Usage: blanktidy [OPTION]... [FILE]...\n"
    "Tidy the blanks of each FILE in place: remove blanks and TABs at the end of\n"
    "every line and of the file, and with --fold or --expand refold the blanks of\n"
    "C and C++ sources outside their literals. With no FILE, or when FILE is -,\n"
    "read standard input and write standard output. A directory FILE stands for\n"
    "the regular files below it, in the byte order of their paths; links are not\n"
    "followed, and .git and other git work trees are not entered. Inside a git\n"
    "work tree, files that git ignores are left out (tracked files never are).\n"
    "The .editorconfig files above each file set what the options leave open:\n"
    "trim_trailing_whitespace, insert_final_newline, end_of_line, and for C and\n"
    "C++ indent_style with tab_width, which fold or expand the indentation of\n"
    "each line alone. Patches (.patch, .diff) and .tsv files are not trimmed\n"
    "unless their .editorconfig says so. In a git work tree, a file that\n"
    ".gitattributes calls binary, -text or -whitespace is left alone, and its\n"
    "whitespace and eol attributes count too.\n"
    "\n"
    "      --fold[=STOPS]         C and C++: blanks that reach a tab stop become TABs\n"
    "      --expand[=STOPS]       C and C++: TABs become blanks\n"
    "      --indent-only          with --fold or --expand: change the indentation of\n"
    "                             a line alone (its blanks and TABs before the first\n"
    "                             other byte), not blanks and TABs after it\n"
    "      --strip-bit7           clear bit 7 of every byte first\n"
    "      --final-newline        end a file with text in exactly one line end: add\n"
    "                             one where missing, remove blank lines at the end\n"
    "      --line-ends=KIND       make every line end KIND: lf or crlf\n"
    "      --check                change nothing; list the files that would change\n"
    "  -z, --null                 end each name listed on standard output with a NUL,\n"
    "                             not a line end (for xargs -0)\n"
    "      --diff                 change nothing; write a unified diff of each file\n"
    "                             that would change (for patch -p1)\n"
    "      --verbose              name each file changed (on standard error); with\n"
    "                             --check write FILE:LINE:COLUMN: WHAT for each line\n"
    "                             instead\n"
    "      --format=FORMAT        with --check, write each line that would change\n"
    "                             as text (--verbose's), github (GitHub Actions\n"
    "                             annotations) or json (an object a line)\n"
    "      --color[=WHEN]         colour FILE:LINE:COLUMN: auto (a terminal, unless\n"
    "                             NO_COLOR is set), always or never\n"
    "      --quiet                no progress and no summary on standard error\n"
    "      --jobs=N               handle N files at a time (default: the number of CPUs)\n"
    "      --exclude=PATTERN      in directories, skip what PATTERN matches as a\n"
    "                             line of a .gitignore there would\n"
    "      --assume-filename=NAME choose the rules for standard input by NAME\n"
    "                             (default: C and C++)\n"
    "      --no-editorconfig      read no .editorconfig file\n"
    "      --no-gitattributes     read no .gitattributes file\n"
    "      --git-filter           serve git as filter.NAME.process on the standard\n"
    "                             streams: clean applies the options, smudge the\n"
    "                             reverse of --fold or --expand\n"
    "      --help                 display this help and exit\n"
    "      --version              output version information and exit\n"
    "\n"
    "STOPS is N, a stop every N columns (default 8), or a comma-separated list of\n"
    "ascending columns counted from 1. Binary files (a control byte below 0x20 but\n"
    "TAB, LF, VT, FF, CR, BS, BEL and ESC in the first 8000 bytes, or a UTF-16 or\n"
    "UTF-32 byte order mark) are left alone. Exit status: 0 if nothing changed (with\n"
    "--check: nothing would), 1 if some file changed (would change), 2 if some file\n"
    "could not be handled.\n";

constexpr std::string_view kVersion = "blanktidy (blanktools) " BLANKTOOLS_VERSION "\n";

// Takes decimal digits alone, and the whole of text: "4x" fails as from_chars stops before the x,
// and 2^64 fails as out of range. After a failure value may be unset or hold the digits before the
// junk, so callers must test the result first.
bool parse_number(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Starts from a fresh CommandLine, so options read before the mistake are dropped. Callers return
// it at once, which makes the first mistake found the one reported.
CommandLine usage_error(const std::string& what) {
  CommandLine c;
  c.err = "blanktidy: " + what + "\nTry 'blanktidy --help' for more information.\n";
  c.status = 2;
  return c;
}

}  // namespace

// A comma decides between the two forms: "4" sets interval and leaves columns empty, while
// "4,8,12" fills columns and leaves interval at its default.
std::optional<Stops> parse_stops(std::string_view text) {
  Stops stops;
  if (text.find(',') == std::string_view::npos) {
    if (!parse_number(text, stops.interval) || stops.interval == 0) return std::nullopt;
    return stops;
  }
  for (;;) {
    std::size_t comma = text.find(',');
    std::uint64_t column;
    // The order of these tests matters: column has no value until parse_number succeeds, and
    // back() needs a column already stored. Equal columns are refused like descending ones, so
    // "4,4" and "8,4" both fail at the second number.
    if (!parse_number(text.substr(0, comma), column) || column == 0 ||
        (!stops.columns.empty() && column <= stops.columns.back())) {
      return std::nullopt;
    }
    stops.columns.push_back(column);
    // For "4," the loop goes round once more with empty text, which parse_number refuses, so a
    // trailing comma is an error.
    if (comma == std::string_view::npos) return stops;
    text.remove_prefix(comma + 1);
  }
}

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine c;
  Options& o = c.options;
  // Tells a mode set by an option from the default one, which would otherwise count as a conflict
  // with the first --fold or --expand.
  bool mode_given = false;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // An empty argument counts as a file name too, and after -- even "--check" does.
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      o.files.emplace_back(arg);
      continue;
    }
    if (!arg.starts_with("--")) {
      // -z is the one short option, also grouped (-zz); the message names
      // the first letter that is not it.
      std::size_t bad = arg.find_first_not_of('z', 1);
      if (bad != std::string_view::npos) {
        return usage_error("invalid option -- '" + std::string(1, arg[bad]) + "'");
      }
      o.null_names = true;
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::size_t equals = arg.find('=');
    // The split is at the first =, so "--exclude=a=b" has the value "a=b". Without one, equals is
    // npos and substr gives the whole argument.
    std::string_view name = arg.substr(0, equals);
    std::optional<std::string_view> value;
    // "--exclude=" has an empty value, which is not the same as none: required_value returns it
    // and leaves the next argument alone.
    if (equals != std::string_view::npos) value = arg.substr(equals + 1);
    // Options that take a value also take it as the next argument.
    auto required_value = [&]() -> std::optional<std::string_view> {
      if (value) return value;
      // Moves i on, so the loop does not meet the argument again as a FILE or an option. It is
      // taken whatever it looks like: "--jobs --check" fails with --check as an invalid number.
      if (i + 1 < argc) return std::string_view(argv[++i]);
      return std::nullopt;
    };
    if (name == "--fold" || name == "--expand") {
      // Given again (as a pre-commit hook's arguments may), the last stops count.
      Mode mode = name == "--fold" ? Mode::fold : Mode::expand;
      if (mode_given && mode != o.mode) {
        return usage_error("--fold and --expand exclude each other");
      }
      mode_given = true;
      o.mode = mode;
      // Without a value stops keeps what it had, so "--fold=4 --fold" still folds at every 4
      // columns.
      if (value) {
        std::optional<Stops> stops = parse_stops(*value);
        if (!stops) return usage_error("invalid tab stops '" + std::string(*value) + "'");
        o.stops = *stops;
      } else if (i + 1 < argc && argv[i + 1][0] != '-' && parse_stops(argv[i + 1])) {
        // "--fold 4 a.c" means --fold=4 more likely than a file named 4:
        // when there is none, nothing is changed with the default stops.
        struct stat st;
        std::string next = argv[i + 1];
        // i stays where it is, so an existing file named 4 is taken as a FILE in the next round.
        // lstat finds a dangling link too, and an error other than ENOENT does not prove the name
        // missing, so both pass.
        if (lstat(next.c_str(), &st) != 0 && errno == ENOENT) {
          return usage_error("'" + next + "' after " + std::string(name) +
                             " is not a file; for tab stops write " + std::string(name) + "=" +
                             next);
        }
      }
    } else if (name == "--jobs") {
      std::optional<std::string_view> text = required_value();
      std::uint64_t jobs = 0;
      if (!text) return usage_error("option '--jobs' requires an argument");
      // Zero is refused because Options::jobs uses 0 for the number of CPUs, which is what leaving
      // the option out means.
      if (!parse_number(*text, jobs) || jobs == 0) {
        return usage_error("invalid number of jobs '" + std::string(*text) + "'");
      }
      o.jobs = static_cast<std::size_t>(jobs);
    } else if (name == "--exclude") {
      std::optional<std::string_view> text = required_value();
      if (!text) return usage_error("option '--exclude' requires an argument");
      // Repeats add up here, in the order given, while a repeated --line-ends or --format
      // overwrites the earlier value.
      o.excludes.emplace_back(*text);
    } else if (name == "--line-ends") {
      std::optional<std::string_view> text = required_value();
      if (!text) return usage_error("option '--line-ends' requires an argument");
      if (*text != "lf" && *text != "crlf") {
        return usage_error("invalid line end '" + std::string(*text) + "' (lf or crlf)");
      }
      o.line_ends = *text == "lf" ? LineEnds::lf : LineEnds::crlf;
    } else if (name == "--assume-filename") {
      std::optional<std::string_view> text = required_value();
      if (!text) return usage_error("option '--assume-filename' requires an argument");
      o.assume_filename = *text;
    } else if (name == "--format") {
      std::optional<std::string_view> text = required_value();
      if (!text) return usage_error("option '--format' requires an argument");
      if (*text == "text") {
        o.format = Format::text;
      } else if (*text == "github") {
        o.format = Format::github;
      } else if (*text == "json") {
        o.format = Format::json;
      } else {
        return usage_error("invalid format '" + std::string(*text) + "' (text, github or json)");
      }
    } else if (name == "--color" && value) {
      // Reached by the form with = alone: a bare --color is handled further down and does not take
      // the next argument, so in "--color never" the word never becomes a FILE.
      if (*value == "auto") {
        o.color = Color::auto_;
      } else if (*value == "always") {
        o.color = Color::always;
      } else if (*value == "never") {
        o.color = Color::never;
      } else {
        return usage_error("invalid colour '" + std::string(*value) + "' (auto, always or never)");
      }
    } else if (value) {
      // These names are listed just to give a known option a better message. An option without a
      // value that is added to the branches below belongs here too, or giving it a value would be
      // reported as an unrecognized option.
      if (name == "--strip-bit7" || name == "--final-newline" || name == "--check" ||
          name == "--null" || name == "--diff" || name == "--verbose" || name == "--quiet" ||
          name == "--no-editorconfig" || name == "--no-gitattributes" || name == "--git-filter" ||
          name == "--indent-only" || name == "--help" || name == "--version") {
        return usage_error("option '" + std::string(name) + "' doesn't allow an argument");
      }
      return usage_error("unrecognized option '" + std::string(arg) + "'");
    } else if (name == "--indent-only") {
      o.indent_only = true;
    } else if (name == "--strip-bit7") {
      o.strip_bit7 = true;
    } else if (name == "--final-newline") {
      o.final_newline = true;
    } else if (name == "--check") {
      o.check = true;
    } else if (name == "--null") {
      o.null_names = true;
    } else if (name == "--diff") {
      o.diff = true;
    } else if (name == "--verbose") {
      o.verbose = true;
    } else if (name == "--quiet") {
      o.quiet = true;
    } else if (name == "--color") {
      o.color = Color::always;
    } else if (name == "--no-editorconfig") {
      o.no_editorconfig = true;
    } else if (name == "--no-gitattributes") {
      o.no_gitattributes = true;
    } else if (name == "--git-filter") {
      o.git_filter = true;
    } else if (name == "--help") {
      // Ends the parsing at once with status 0, so "--help --bogus" prints the help, while
      // "--bogus --help" is an error.
      c.out = kHelp;
      return c;
    } else if (name == "--version") {
      c.out = kVersion;
      return c;
    } else {
      return usage_error("unrecognized option '" + std::string(arg) + "'");
    }
  }
  // The indentation alone is what an .editorconfig's indent_style changes
  // already; alone the option would change nothing.
  if (o.indent_only && o.mode == Mode::trim) {
    return usage_error("--indent-only needs --fold or --expand");
  }
  if (o.git_filter && o.check) return usage_error("--git-filter and --check exclude each other");
  if (o.git_filter && o.diff) return usage_error("--git-filter and --diff exclude each other");
  if (o.git_filter && !o.files.empty()) return usage_error("--git-filter takes no FILE");
  // --diff is tested before --check, so that "--format=json --diff" is told of the conflict and
  // not to add --check. --null would do nothing to these findings, as FindingFormat::append writes
  // its NUL in the text format alone.
  if (o.format != Format::text) {
    const char* format = o.format == Format::github ? "--format=github" : "--format=json";
    if (o.diff) return usage_error(std::string(format) + " and --diff exclude each other");
    if (!o.check) return usage_error(std::string(format) + " needs --check");
    if (o.null_names) return usage_error(std::string(format) + " and --null exclude each other");
  }
  // Standard input a terminal and no file: someone who expected a check of
  // something, not a filter waiting for text.
  if (!o.git_filter && o.files.empty() && isatty(0)) {
    return usage_error(
        "no FILE, and standard input is a terminal: give a path, . for the "
        "tree, or - for standard input");
  }
  // NO_COLOR set to anything but the empty string turns colour off unless
  // --color=always asks for it.
  const char* no_color = std::getenv("NO_COLOR");
  // A - counts as a FILE here, while a filter started with no FILE gets no summary. With standard
  // error going to a log, --verbose is needed to have one, and --quiet wins over both.
  o.summary = !o.files.empty() && !o.quiet && (o.verbose || isatty(2));
  o.colored = o.color == Color::always ||
              (o.color == Color::auto_ && isatty(1) && (no_color == nullptr || *no_color == 0));
  c.run = true;
  return c;
}

}  // namespace blanktidy
