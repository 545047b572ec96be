// File I/O helpers of blanktidy: every write checked, every read retried
// on EINTR, descriptors closed on every way out.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace blanktidy {

// The system's description of an errno value.
std::string describe(int error);
// Writes all n bytes (a write of nothing counts as a full disk).
bool write_all(int fd, const char* data, std::size_t n);
// A new file that no name refers to, open for reading and writing: in
// $TMPDIR, else (no such variable, or no file can be made there) in /tmp.
// Where neither takes it and memory is given, in memory (memfd_create),
// and *memory is set to kMemorySpool, the most the caller may write to it
// (else it stays 0). -1 with error set ("temporary file in DIR: reason", DIR
// the last directory tried, or "temporary file in memory: reason") when it
// cannot be made.
int open_spool(std::string& error, std::uint64_t* memory = nullptr);
// The bound of a spool in memory: far above the buffers editors filter,
// and low enough that a run on a machine without a usable /tmp stays small.
inline constexpr std::uint64_t kMemorySpool = 32 << 20;
// The message of a spool in memory that would grow past kMemorySpool.
inline constexpr const char* kMemorySpoolFull = "temporary file in memory: more than 32 MiB";

// Reads up to n bytes at offset at, fewer only at the end of the file.
ssize_t read_at(int fd, char* buffer, std::size_t n, off_t at);
// Appends n bytes of in, from offset at, to out (in the kernel where it
// can); sets error when it fails.
void copy_range(int in, off_t at, int out, std::uint64_t n, std::string& error);

// The modification time in nanoseconds.
inline std::int64_t mtime_ns(const struct stat& st) {
  return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// A descriptor closed when it goes.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
};

}  // namespace blanktidy
