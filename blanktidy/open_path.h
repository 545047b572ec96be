// How blanktidy reaches the file a name refers to: the directories of the
// name are opened one at a time without following a symbolic link, and the
// file is looked at, replaced and removed relative to the last of them, so
// that a link put into the name, before or during a run, cannot lead a write
// into another directory.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace blanktidy {

// The directory that holds a name, and the name's last component.
struct Parent {
  int fd = -1;         // the directory while it is being opened (DirectoryCache keeps it)
  std::string base;    // the last component ("." for "/" and "")
  bool slash = false;  // the name ends in /, so it must be a directory
  std::string error;   // why the directory could not be opened
};

// An open directory, shared by the files in it that are being tidied.
struct Directory {
  explicit Directory(int descriptor) : fd(descriptor) {}
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();
  const int fd;
  // What a file in it needs to be replaced, looked up once by the first
  // temporary file made in it (commit.cpp).
  std::once_flag looked;
  const char* refusal = nullptr;  // why no file in it can be replaced
  bool sticky = false;            // only its owner's and the files' owners' renames
  uid_t owner = 0;
};

// The directories of one run's names. A leading / starts at the root
// directory, anything else at the working directory; empty and "."
// components are skipped and ".." is the parent of the directory reached so
// far (as the system has it, never through a link); a directory of the name
// that is a symbolic link fails with kLinkInName. The last one is kept for
// the next name in it (a list names the files of a directory together), so
// that it is opened once for them all; it is the directory that the name led
// to when it was opened, never one a link leads to. One for each thread, for
// one run (a relative name depends on the working directory).
class DirectoryCache {
 public:
  // The directory of path, with parent's base, slash and error set (its fd
  // stays -1); null on failure.
  std::shared_ptr<Directory> open(const std::string& path, Parent& parent);

 private:
  std::string dirs_;  // the name up to its last component
  std::shared_ptr<Directory> last_;
};

// Opens path (relative to the directory open as at_dir, unless absolute)
// with flags, where no component of it is a symbolic link: in one openat2
// call where the kernel has it, else one component at a time, the
// directories on the way with O_PATH and the last with flags and
// O_NOFOLLOW. ".." is the parent of the directory reached so far, as the
// system has it. Returns the descriptor, or -1 with errno set (a link on the
// way: ELOOP or ENOTDIR). Every name that blanktidy opens without a
// Parent (a directory to walk, git's directories, .editorconfig) is opened
// so.
int open_no_links(const std::string& path, int flags, int at_dir = AT_FDCWD);
// The same, always one component at a time: the way without openat2.
int open_no_links_by_components(const std::string& path, int flags, int at_dir = AT_FDCWD);

inline constexpr const char* kLinkInName = "a directory of the name is a symbolic link, left alone";

// The temporary files are named kTemporaryPrefix and six letters or digits.
inline constexpr std::string_view kTemporaryPrefix = ".blanktidy-temp.";
// Whether a last component is such a name (or the ".blanktidy.XXXXXX" of
// earlier versions): files that are never tidied nor named.
bool is_temporary_name(std::string_view base);

// Creates a new temporary file in the directory dirfd, open for reading and
// writing with mode 0600, and writes its name (kTemporaryPrefix and six
// characters, NUL-terminated) to name; -1 with errno set on failure.
int make_temporary(int dirfd, char (&name)[32]);

}  // namespace blanktidy
