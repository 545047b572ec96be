// blanktidy as git's long-running filter process (filter.NAME.process): one
// process cleans and smudges every blob of a git command, speaking git's
// pkt-line protocol (version 2, pkt_line.h) on two file descriptors.
#pragma once

#include <cstddef>

#include "blanktidy/options.h"
#include "blanktidy/pkt_line.h"

namespace blanktidy {

// An answer above this size is spilled from memory to a temporary file.
constexpr std::size_t kSpillAbove = 4 << 20;

// Answers git on in and out until git closes in (status 0). Each blob is
// filtered by the rules for its pathname, as a file of that name (its
// .editorconfig files too, from the current directory, the top of the work
// tree where git runs the filter): clean
// applies the options' rules; smudge the reverse of the mode to C and C++
// blobs (fold after --expand, expand after --fold, each with its trim, and
// no --strip-bit7), while other blobs, and every blob when neither mode is
// given, pass unchanged. A binary blob passes unchanged. A blob that
// cannot be handled (a literal fault, a failed temporary file) gets
// status=error and a message on standard error, and the next blob follows.
// A ProtocolError ends the process: its message goes to standard error and
// the status is 2. spill_above is there for the tests.
int git_filter(const Options& options, int in, int out, std::size_t spill_above = kSpillAbove);

// Lets git run on while the process waits for it (SCHED_BATCH where there
// is one): a request that git writes in several pieces then wakes the
// process once, not once for each piece. For the process of --git-filter.
void wait_for_whole_requests();

}  // namespace blanktidy
