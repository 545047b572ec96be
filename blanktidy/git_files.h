// git's own files, read without running git: the git directory of a work
// tree, the paths its configuration gives, and small files read through
// descriptors opened without following links. The walk (ignore files) and
// the attributes (gitattributes.h) ask here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace blanktidy {

// A descriptor closed when it goes.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int d) : fd(d) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd();
};

// Reads the regular file name in dir (not through a link). Nothing when it is
// missing or not a regular file; an error when it cannot be read.
std::optional<std::string> read_file_at(int dir, const char* name, std::string& error);

// Reads the regular file at path, a file of the user's own (the system's or
// the global configuration): links to it are followed.
std::optional<std::string> read_user_file(const std::string& path);

// Whether dir holds name (of any kind, a link too).
bool exists_at(int dir, const char* name);

// The git directory of the work tree whose top is open as top (top_path its
// absolute path): its .git, or the directory a .git file names ("gitdir:
// PATH", a linked work tree), and the common directory of a linked work tree
// (where info/ and the configuration are). Nothing with error set when .git
// is neither.
struct GitDirs {
  Fd git;
  Fd common;  // -1: the git directory is the common one
  int common_fd() const { return common.fd >= 0 ? common.fd : git.fd; }
  // Whether the repository is the user's own: only then is its
  // configuration read (in another user's it could name any file to read).
  bool own = false;
};
std::optional<GitDirs> open_git_dirs(int top, const std::string& top_path, std::string& error);

// The text of the file that core.KEY names (key in small letters:
// "excludesfile", "attributesfile"), as git finds it: the last setting in
// /etc/gitconfig (unless GIT_CONFIG_NOSYSTEM), the global configuration
// ($GIT_CONFIG_GLOBAL, else $XDG_CONFIG_HOME/git/config and ~/.gitconfig)
// and the repository's own (when dirs.own); "~/" is the home directory and
// a relative path is below the top. Unset, the file is
// $XDG_CONFIG_HOME/git/DEFAULT_NAME (~/.config/git/DEFAULT_NAME). Links are
// followed: these are the user's own files. Nothing when it is missing.
std::optional<std::string> read_core_file(const GitDirs& dirs, const std::string& top_path,
                                          std::string_view key, const char* default_name);

// The value of section.key (both in lower case) in a config file's text,
// when it is set there (the last one).
void config_value(std::string_view text, std::string_view wanted_section,
                  std::string_view wanted_key, std::optional<std::string>& value);

}  // namespace blanktidy
