// A file beside its tidied text, line by line: the unified diff (--diff) and
// what changed on each line (--verbose --check).
//
// Every rule of blanktidy keeps the lines of a file where they are: it
// changes bytes inside a line or its line end, and at the end of the file it
// may drop lines or add the final line end, never adding a line. So line N
// of the tidied text stands for line N of the file, and the file may have
// more lines than its tidied text, never fewer. Both are walked together,
// one line of each at a time (a line ends with a line feed or with the
// text); nothing is held but a few offsets and fixed buffers: a hunk is
// written once seven equal lines follow its last change (or at the end),
// its lines read again at their offsets. Where the tidied text has more
// lines than the file, the pairing is broken (a fault of blanktidy, or a
// byte 0x8A that --strip-bit7 makes a line feed): the walk stops with an
// error, and changed_with_text() drops what was written, so that nothing
// of the file reaches standard output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "blanktidy/options.h"
#include "blanktidy/outcome.h"
#include "blanktidy/report.h"

namespace blanktidy {

// Bytes [start, start + size) of the file open on fd.
struct Text {
  int fd = -1;
  off_t start = 0;
  std::uint64_t size = 0;
};

// Writes to out the unified diff of old and fresh, three lines of context,
// headed "--- a/NAME" and "+++ b/NAME"; nothing when they are equal. False
// with error set when reading or writing fails or the lines do not pair.
// Sets *lines to the number of lines of old that differ.
bool write_diff(const Text& old, const Text& fresh, const std::string& name, int out,
                std::string& error, std::uint64_t* lines = nullptr);

// Writes to out a finding (report.h) in format for each line of old that
// differs in fresh: its number, the column of its first byte that differs,
// and what changed (indentation, inner blanks, bit 7, trailing whitespace,
// line end, missing final newline), and for the lines dropped at the end
// one finding "blank lines at the end" at the first of them, column 1.
// False with error set as for write_diff. Sets *lines to the lines of old
// that differ (each line dropped at the end counts).
bool write_findings(const Text& old, const Text& fresh, const FindingFormat& format, int out,
                    std::string& error, std::uint64_t* lines = nullptr);

// The outcome of a file (named name in what is written) that differs from
// its tidied text: changed, with its diff (--diff) or its findings (--verbose
// --check) in a spool file; failed when they cannot be made.
Outcome changed_with_text(const Options& options, const std::string& name, const Text& old,
                          const Text& fresh);

// The lines of old that differ in fresh, or are missing there (0 with error
// set when the lines do not pair).
std::uint64_t changed_lines(const Text& old, const Text& fresh, std::string& error);

// Writes the whole spool to out.
bool copy_spool(const TextSpool& spool, int out, std::string& error);

}  // namespace blanktidy
