// One file through the Tidier: read in fixed pieces, the output compared with
// the file as it goes, and written to a temporary file beside it only from
// the first difference on.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blanktidy/options.h"
#include "blanktidy/tidy.h"

namespace blanktidy {

// The rules for a file of this language under the options: --fold and
// --expand apply to C and C++ sources only.
Rules rules_for(const Options& options, Language language);
// The same for the file at path, by its last component.
Rules rules_for_path(const Options& options, const std::string& path);

// A NUL byte in this many first bytes makes a file binary: left alone; so
// does a UTF-16 or UTF-32 byte order mark at its start.
constexpr std::size_t kBinaryProbe = 8000;
// Whether a file that starts with these bytes (kBinaryProbe of them, or the
// whole file when it is shorter) is binary.
bool is_binary(std::string_view start);

// The message for a file left alone after a literal fault.
std::string fault_message(const LiteralFault& fault);

// The system's description of an errno value.
std::string describe(int error);
// Writes all n bytes (a write of nothing counts as a full disk).
bool write_all(int fd, const char* data, std::size_t n);
// A new file that no name refers to, in $TMPDIR (default /tmp), open for
// reading and writing; -1 with error set when it cannot be made.
int open_spool(std::string& error);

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

// A temporary file beside a file being tidied, in its directory (whose
// descriptor it holds): removed unless it was renamed over the original.
struct TempFile;

struct Outcome {
  enum class State {
    unchanged,   // nothing to do (also a binary file)
    changed,     // changed (with --check: would change)
    pending,     // the tidied text waits in temp for flush and rename
    left_alone,  // not a regular file: left alone, with a message
    failed,      // could not be handled: the file is as it was
  };
  State state = State::unchanged;
  std::string message;  // the reason written after "FILE: "

  // pending: the temporary file (with the directory), and the original as
  // it was read (it is replaced only if it still is).
  std::shared_ptr<TempFile> temp;
  std::string base;  // the original's name in the directory
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t bytes = 0;  // size of the temporary file

  TextSpool text;  // changed, with --diff or --verbose --check: for standard output
};

// Tidies the file at path. With options.check nothing is written; otherwise a
// changed file comes back pending (commit() replaces it).
Outcome tidy_file(const std::string& path, const Options& options);

// Tidies standard input to standard output; with options.check only tells
// whether it would change. Standard output gets the input as it was when it is
// binary or the Tidier reports a literal fault.
Outcome tidy_standard_input(const Options& options);

// Removes every temporary file that still exists (on a signal that ends the
// run); their originals are as they were. No temporary file is made after it:
// it returns with the registry locked, for the process to end.
void remove_temporary_files();

// A file is sparse, and left alone, when it is longer than this and less than
// half of it is on the disk (its holes would be written out in full).
constexpr off_t kSparseMinimum = 1 << 20;

// Flushes the temporary files of pending outcomes to disk, renames each over
// its original and flushes the directories that got one, on up to threads
// threads. The files are flushed together (one syncfs for each file system)
// when little else waits to be written, else each by itself. Each outcome
// ends changed or failed (its temporary file removed).
void commit(const std::vector<Outcome*>& batch, std::size_t threads);

}  // namespace blanktidy
