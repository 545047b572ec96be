// One file, or standard input, through its rules: read in fixed pieces,
// the content pipeline's output (content.h) compared with the file as it
// goes, and written to a temporary file beside it (commit.h) only from the
// first difference on.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blanktidy/io.h"
#include "blanktidy/open_path.h"
#include "blanktidy/options.h"
#include "blanktidy/outcome.h"
#include "blanktidy/rules.h"
#include "blanktidy/tidy.h"

namespace blanktidy {

// Tidies the file at path by rules, its directory opened through the
// caller's cache. With options.check nothing is written; otherwise a changed
// file comes back pending (commit() of commit.h replaces it). seen_regular
// says that the caller found a regular file there a moment ago (a walk, a
// stat), so it is opened without another look.
Outcome tidy_file(const std::string& path, const Options& options, const FileRules& rules,
                  DirectoryCache& directories, bool seen_regular = false);

// Tidies standard input to standard output; with options.check only tells
// whether it would change. Standard output gets the input as it was when it is
// binary, left alone by its rules, or the Tidier reports a literal fault.
Outcome tidy_standard_input(const Options& options, const FileRules& rules);

// A file is sparse, and left alone, when it is longer than this and less than
// half of it is on the disk (its holes would be written out in full).
constexpr off_t kSparseMinimum = 1 << 20;

}  // namespace blanktidy
