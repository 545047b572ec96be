// The run over all the files of a command line.
#pragma once

#include "blanktidy/options.h"

namespace blanktidy {

// Tidies every file of options (standard input when there is none), on
// options.jobs threads, and reports each in the order of the arguments:
// messages on standard error, with --check the files that would change on
// standard output. Returns the exit status: 0 nothing changed, 1 something
// changed (would change), 2 something could not be handled.
int run(const Options& options);

}  // namespace blanktidy
