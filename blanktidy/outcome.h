// What became of one file, or of standard input, as the run reports it: the
// outcome that files.h makes and diff.h fills in with the diff or findings
// for standard output, and commit.h and run.h take on.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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

}  // namespace blanktidy
