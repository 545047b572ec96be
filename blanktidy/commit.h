// The temporary files beside the files being tidied, and the commit of a
// batch of them: flushed to disk, renamed over their originals, the
// directories flushed after. Every temporary file that exists is in a
// registry, so that a signal that ends the run can remove them all.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "blanktidy/open_path.h"
#include "blanktidy/outcome.h"

namespace blanktidy {

// A temporary file beside a file being tidied, in its directory (whose
// descriptor it holds): removed unless it was renamed over the original.
struct TempFile {
  std::shared_ptr<Directory> directory;  // of the original and of the temporary file
  int dirfd = -1;                        // its descriptor
  int fd = -1;
  char name[32] = {};
  bool made = false;     // the name exists and is in the registry
  bool renamed = false;  // it is the original now
  bool removed = false;  // its name is gone (remove)
  TempFile* previous = nullptr;
  TempFile* next = nullptr;

  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Creates it beside base (the original, open as original), for the owner
  // alone; the original must be writable, and the directory must let the
  // temporary file replace it and be removed (nothing is made when a flag or
  // a sticky directory forbids either). Its rights come from the original
  // once it is written (copy_rights).
  int open_beside(const std::string& base, int original, std::string& error);

  // Removes it (not renamed) now; false with errno set when it cannot be.
  bool remove();
};

// Removes every temporary file that still exists (on a signal that ends the
// run); their originals are as they were. No temporary file is made after it:
// it returns with the registry locked, for the process to end.
void remove_temporary_files();

// Whether a worker flushes its temporary file itself before it hands it in
// (much else waits to be written, which a flush of the whole file system
// would wait for), or leaves it to a syncfs of its batch. Chosen at the
// start of the run (choose_flush) and again by each commit.
bool flush_each_file();
void choose_flush();

// At most n threads help the one that commits a batch (from the start of
// the run: the limits on memory may leave no room for them).
void limit_commit_helpers(std::size_t n);

// Flushes the temporary files of pending outcomes that are not on the disk
// yet (one syncfs for each file system when little else waits to be
// written, else an fsync of each file), renames each over its original and
// then flushes each directory that got one, once. Each outcome ends changed
// or failed (its temporary file removed).
void commit(const std::vector<Outcome*>& batch);

}  // namespace blanktidy
