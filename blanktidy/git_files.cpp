/*
 * Finds a work tree's git directory and reads git's configuration and small files straight from
 * the disk. File reads end in one routine that takes regular files only and keeps "nothing there"
 * (no value, error untouched) apart from "cannot be read" (error set). open_git_dirs comes first,
 * since its result gives read_core_file the descriptor of the repository's configuration and says
 * whether that may be read. read_core_file then passes one value through the configuration files
 * in turn, and the last setting found picks the path to read.
 */
#include "blanktidy/git_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "blanktidy/io.h"
#include "blanktidy/open_path.h"

namespace blanktidy {

// A moved-from Fd holds -1, so a descriptor that has changed hands is closed once, by its last
// owner.
Fd::~Fd() {
  if (fd >= 0) close(fd);
}

namespace {

std::optional<std::string> read_opened(int dir, const char* name, int flags, std::string& error) {
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the S_ISREG test
  // below then turns it away.
  Fd fd(openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
  struct stat st;
  if (fd.fd < 0) {
    // These three count as missing, so error stays as it was. ELOOP is what O_NOFOLLOW gives when
    // the name is a symbolic link.
    if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) error = describe(errno);
    return std::nullopt;
  }
  if (fstat(fd.fd, &st) != 0) {
    error = describe(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t k = read(fd.fd, buffer, sizeof buffer);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      error = describe(errno);
      return std::nullopt;
    }
    if (k == 0) return text;
    text.append(buffer, static_cast<std::size_t>(k));
  }
}

}  // namespace

std::optional<std::string> read_file_at(int dir, const char* name, std::string& error) {
  return read_opened(dir, name, O_NOFOLLOW, error);
}

void config_value(std::string_view text, std::string_view wanted_section,
                  std::string_view wanted_key, std::optional<std::string>& value) {
  bool in_section = false;
  while (!text.empty()) {
    std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The min covers a last line without a newline: for "b", end is 1 and end + 1 would be past
    // the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    auto skip_blanks = [&] {
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) {
        line.remove_prefix(1);
      }
    };
    // The lambda works on line by reference, so it can be called again after each part is cut off.
    skip_blanks();
    if (line.starts_with('[')) {
      std::size_t close = line.find(']');
      if (close == std::string_view::npos) return;
      std::string section(line.substr(1, close - 1));
      for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The whole header is compared, so a subsection such as [core "x"] does not match core. A
      // setting may follow the bracket on the same line.
      in_section = section == wanted_section;
      line.remove_prefix(close + 1);
      skip_blanks();
    }
    if (!in_section) continue;
    std::size_t key_end = 0;
    while (key_end < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[key_end])) || line[key_end] == '-')) {
      ++key_end;
    }
    std::string key(line.substr(0, key_end));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    line.remove_prefix(key_end);
    skip_blanks();
    if (key != wanted_key || !line.starts_with('=')) continue;
    line.remove_prefix(1);
    skip_blanks();
    std::string v;
    std::size_t kept = 0;  // v without trailing blanks outside quotes
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') {
        quoted = !quoted;
        // Blanks up to a quote count as inside the value: a "b" gives a b, and "a " keeps its last
        // blank.
        kept = v.size();
        continue;
      }
      if (!quoted && (c == ';' || c == '#')) break;
      if (c == '\\' && i + 1 < line.size()) {
        char e = line[++i];
        v += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'b' ? '\b' : e;
        kept = v.size();
        continue;
      }
      v += c;
      if (quoted || !std::isspace(static_cast<unsigned char>(c))) kept = v.size();
    }
    // For a b  # note, v holds "a b" and two blanks when # ends the loop; kept is 3, so the blanks
    // go.
    v.resize(kept);
    value = v;
  }
}

namespace {

std::string home_path(const char* rest) {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) + rest : std::string();
}

}  // namespace

std::optional<std::string> read_user_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::string error;
  return read_opened(AT_FDCWD, path.c_str(), 0, error);
}

std::optional<std::string> read_core_file(const GitDirs& dirs, const std::string& top,
                                          std::string_view key, const char* default_name) {
  std::optional<std::string> value;
  // Each call may overwrite value, so the order of the calls below is the precedence: system,
  // global, then repository.
  auto from = [&](const std::string& path) {
    if (std::optional<std::string> text = read_user_file(path))
      config_value(*text, "core", key, value);
  };
  const char* nosystem = std::getenv("GIT_CONFIG_NOSYSTEM");
  if (nosystem == nullptr || *nosystem == '\0' || std::strcmp(nosystem, "0") == 0 ||
      std::strcmp(nosystem, "false") == 0) {
    from("/etc/gitconfig");
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string xdg_dir = xdg != nullptr && *xdg != '\0' ? std::string(xdg) : home_path("/.config");
  // Once set, even to nothing, this variable replaces both usual global files; an empty path reads
  // as no file.
  if (const char* global = std::getenv("GIT_CONFIG_GLOBAL")) {
    from(global);
  } else {
    if (!xdg_dir.empty()) from(xdg_dir + "/git/config");
    from(home_path("/.gitconfig"));
  }
  if (dirs.own) {
    std::string error;
    if (std::optional<std::string> text = read_file_at(dirs.common_fd(), "config", error)) {
      config_value(*text, "core", key, value);
    }
  }
  std::string path;
  if (!value) {
    if (!xdg_dir.empty()) path = xdg_dir + "/git/" + default_name;
  } else if (value->starts_with("~/")) {
    // Skipping only the "~" keeps the slash that joins the rest to the home directory. Without
    // HOME the path is empty and nothing is read.
    path = home_path(value->c_str() + 1);
  } else if (!value->empty()) {
    path = value->starts_with('/') ? *value : top + "/" + *value;
  }
  return read_user_file(path);
}

bool exists_at(int dir, const char* name) {
  struct stat st;
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<GitDirs> open_git_dirs(int top, const std::string& top_path, std::string& error) {
  GitDirs dirs;
  dirs.git = Fd(openat(top, ".git", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dirs.git.fd < 0) {
    // A .git that is missing or a link leaves error empty here, so the general message below is
    // used; a real read error is kept.
    std::optional<std::string> link = read_file_at(top, ".git", error);
    if (!link || !link->starts_with("gitdir: ")) {
      if (error.empty()) error = top_path + "/.git: not a repository";
      return std::nullopt;
    }
    std::string target = link->substr(8);
    while (!target.empty() && (target.back() == '\n' || target.back() == '\r')) target.pop_back();
    if (!target.starts_with('/')) target = top_path + "/" + target;
    dirs.git.fd = open_no_links(target, O_RDONLY | O_DIRECTORY);
    if (dirs.git.fd < 0) {
      error = target + ": " + describe(errno);
      return std::nullopt;
    }
  }
  if (std::optional<std::string> name = read_file_at(dirs.git.fd, "commondir", error)) {
    while (!name->empty() && (name->back() == '\n' || name->back() == '\r')) name->pop_back();
    dirs.common.fd = open_no_links(*name, O_RDONLY | O_DIRECTORY, dirs.git.fd);
  }
  struct stat st;
  // Ownership is taken from the common directory because the configuration is read from there.
  dirs.own = fstat(dirs.common_fd(), &st) == 0 && st.st_uid == geteuid();
  return dirs;
}

}  // namespace blanktidy
