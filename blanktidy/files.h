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
#include "blanktidy/rules.h"
#include "blanktidy/tidy.h"

namespace blanktidy {

// A spool file of what goes to standard output for one file (its diff, or
// its findings); closed when it is destroyed.
struct TextSpool {
  int fd = -1;
  std::uint64_t size = 0;
  TextSpool() = default;
  TextSpool(TextSpool&& other) noexcept : fd(std::exchange(other.fd, -1)), size(other.size) {}
  TextSpool& operator=(TextSpool&& other) noexcept {
    std::swap(fd, other.fd);
    size = other.size;
    return *this;
  }
  ~TextSpool();
};

// A temporary file beside a file being tidied (commit.h).
struct TempFile;

struct Outcome {
  enum class State {
    unchanged,   // nothing to do
    changed,     // changed (with --check: would change)
    pending,     // the tidied text waits in temp for flush and rename
    left_alone,  // not a regular file: left alone, with a message
    kept,        // left alone by a rule (binary, sparse): the reason in
                 // message ("binary, left alone"), said with --verbose only
    failed,      // could not be handled: the file is as it was
  };
  State state = State::unchanged;
  std::string message;  // the reason written after "FILE: "
  // Said with --verbose only, whatever the state, and no change of the
  // exit status ("line 12 on: not read as Python, its line ends kept").
  std::string note;
  // Failed as memory ran out: the reason is kOutOfMemory (a message would
  // need memory).
  bool out_of_memory = false;

  // pending: the temporary file (with the directory), and the original as
  // it was read (it is replaced only if it still is).
  std::shared_ptr<TempFile> temp;
  std::string base;  // the original's name in the directory
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t bytes = 0;  // size of the temporary file
  bool flushed = false;     // the temporary file is on the disk already

  TextSpool text;           // changed, with --diff or --verbose --check: for standard output
  std::uint64_t lines = 0;  // with text: the lines that change
};

inline constexpr const char* kOutOfMemory = "out of memory, left alone";

// The outcome of a file that memory ran out for (it allocates nothing).
inline Outcome out_of_memory() {
  Outcome o;
  o.state = Outcome::State::failed;
  o.out_of_memory = true;
  return o;
}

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
