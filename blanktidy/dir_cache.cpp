/*
 * Turns paths into directory keys for the cache and reads small files whole. A path already in
 * normal form is copied as it is; others are rebuilt component by component, from the working
 * directory if they are relative. Reading checks the opened descriptor rather than the path, and
 * hands back bytes once the end of the file is seen, so a partial read is not taken for the file.
 */
#include "blanktidy/dir_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "blanktidy/open_path.h"

namespace blanktidy {

std::string current_directory() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return buffer.c_str();  // empty if the current directory is gone
}

namespace {

// Whether path is absolute with no empty, "." or ".." component.
bool is_plain(std::string_view path) {
  if (!path.starts_with('/')) return false;
  // Three bytes after each slash are enough to tell "..", "../" and "./" from names such as "..a".
  // A trailing slash leaves none, so "/a/" is not plain.
  for (std::size_t i = 0; i != std::string_view::npos; i = path.find('/', i + 1)) {
    const std::string_view next = path.substr(i + 1, 3);
    if (next.empty() || next[0] == '/' || next == "." || next.starts_with("./") || next == ".." ||
        next == "../") {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string absolute_path(std::string_view cwd, std::string_view path) {
  if (is_plain(path)) return std::string(path);
  std::string absolute;
  auto append = [&absolute](std::string_view p) {
    while (!p.empty()) {
      const std::size_t end = std::min(p.find('/'), p.size());
      const std::string_view name = p.substr(0, end);
      p.remove_prefix(end == p.size() ? end : end + 1);
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        // With nothing left to drop, rfind gives npos and min keeps the string empty, so "/.." is
        // "". From "/a/b", "../c" gives "/a" and then "/a/c".
        absolute.resize(std::min(absolute.rfind('/'), absolute.size()));
      } else {
        absolute += '/';
        absolute += name;
      }
    }
  };
  if (!path.starts_with('/')) append(cwd);
  append(path);
  return absolute;
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t max_size) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before fstat can refuse it.
  const int fd = open_no_links(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) <= max_size) {
    // Read one byte more than allowed, to see a file that grew past it.
    std::string buffer(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
      if (size == buffer.size()) {
        if (size > max_size) break;
        buffer.resize(std::min(2 * size, max_size + 1));
      }
      const ssize_t n = read(fd, buffer.data() + size, buffer.size() - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        buffer.resize(size);
        text = std::move(buffer);
        break;
      }
      size += static_cast<std::size_t>(n);
    }
  }
  if (close(fd) != 0) return std::nullopt;
  return text;
}

}  // namespace blanktidy
