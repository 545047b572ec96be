#include "blanktidy/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "blanktidy/git_files.h"
#include "blanktidy/git_index.h"
#include "blanktidy/io.h"
#include "blanktidy/open_path.h"

namespace blanktidy {

namespace {

enum class Wild { match, no_match, abort_all, abort_to_starstar };

bool glob_special(char c) {
  return c == '*' || c == '?' || c == '[' || c == '\\';
}

bool in_class(std::string_view name, unsigned char c, bool& known) {
  known = true;
  if (name == "alnum") return std::isalnum(c);
  if (name == "alpha") return std::isalpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c);
  if (name == "digit") return std::isdigit(c);
  if (name == "graph") return std::isgraph(c);
  if (name == "lower") return std::islower(c);
  if (name == "print") return std::isprint(c);
  if (name == "punct") return std::ispunct(c);
  if (name == "space") return std::isspace(c);
  if (name == "upper") return std::isupper(c);
  if (name == "xdigit") return std::isxdigit(c);
  known = false;
  return false;
}

// git's glob with '/' special (a path): p and text are NUL-terminated.
Wild wild(const unsigned char* p, const unsigned char* text, const unsigned char* start) {
  for (; *p != '\0'; ++text, ++p) {
    unsigned char p_ch = *p;
    unsigned char t_ch = *text;
    if (t_ch == '\0' && p_ch != '*') return Wild::abort_all;
    switch (p_ch) {
      case '\\':
        p_ch = *++p;
        [[fallthrough]];
      default:
        if (t_ch != p_ch) return Wild::no_match;
        continue;
      case '?':
        if (t_ch == '/') return Wild::no_match;
        continue;
      case '*': {
        bool match_slash = false;
        if (*++p == '*') {
          const unsigned char* before = p - 2;
          while (*++p == '*') {
          }
          if ((before < start || *before == '/') &&
              (*p == '\0' || *p == '/' || (p[0] == '\\' && p[1] == '/'))) {
            // "**/" may match no directory at all.
            if (p[0] == '/' && wild(p + 1, text, start) == Wild::match) return Wild::match;
            match_slash = true;
          }
        }
        if (*p == '\0') {
          if (!match_slash && std::strchr(reinterpret_cast<const char*>(text), '/')) {
            return Wild::no_match;
          }
          return Wild::match;
        }
        if (!match_slash && *p == '/') {
          // One '*' then '/': the rest of this directory's name.
          const char* slash = std::strchr(reinterpret_cast<const char*>(text), '/');
          if (slash == nullptr) return Wild::no_match;
          text = reinterpret_cast<const unsigned char*>(slash);
          break;
        }
        for (;;) {
          if (t_ch == '\0') break;
          if (!glob_special(static_cast<char>(*p))) {
            // A literal follows: skip to its next occurrence.
            p_ch = *p;
            while ((t_ch = *text) != '\0' && (match_slash || t_ch != '/')) {
              if (t_ch == p_ch) break;
              ++text;
            }
            if (t_ch != p_ch) return Wild::no_match;
          }
          Wild matched = wild(p, text, start);
          if (matched != Wild::no_match) {
            if (!match_slash || matched != Wild::abort_to_starstar) return matched;
          } else if (!match_slash && t_ch == '/') {
            return Wild::abort_to_starstar;
          }
          t_ch = *++text;
        }
        return Wild::abort_all;
      }
      case '[': {
        p_ch = *++p;
        if (p_ch == '^') p_ch = '!';
        bool negated = p_ch == '!';
        if (negated) p_ch = *++p;
        unsigned char prev_ch = 0;
        bool matched = false;
        do {
          if (p_ch == '\0') return Wild::abort_all;
          if (p_ch == '\\') {
            p_ch = *++p;
            if (p_ch == '\0') return Wild::abort_all;
            if (t_ch == p_ch) matched = true;
          } else if (p_ch == '-' && prev_ch && p[1] && p[1] != ']') {
            p_ch = *++p;
            if (p_ch == '\\') {
              p_ch = *++p;
              if (p_ch == '\0') return Wild::abort_all;
            }
            if (t_ch <= p_ch && t_ch >= prev_ch) matched = true;
            p_ch = 0;
          } else if (p_ch == '[' && p[1] == ':') {
            const unsigned char* s = p += 2;
            while ((p_ch = *p) != '\0' && p_ch != ']') ++p;
            if (p_ch == '\0') return Wild::abort_all;
            if (p - s - 1 < 0 || p[-1] != ':') {
              // No ":]": an ordinary '['.
              p = s - 2;
              p_ch = '[';
              if (t_ch == p_ch) matched = true;
              continue;
            }
            bool known = false;
            std::string_view name(reinterpret_cast<const char*>(s),
                                  static_cast<std::size_t>(p - s - 1));
            if (in_class(name, t_ch, known)) matched = true;
            if (!known) return Wild::abort_all;
            p_ch = 0;
          } else if (t_ch == p_ch) {
            matched = true;
          }
        } while (prev_ch = p_ch, (p_ch = *++p) != ']');
        if (matched == negated || t_ch == '/') return Wild::no_match;
        continue;
      }
    }
  }
  return *text != '\0' ? Wild::no_match : Wild::match;
}

}  // namespace

bool glob_matches(const char* pattern, const char* text) {
  auto p = reinterpret_cast<const unsigned char*>(pattern);
  return wild(p, reinterpret_cast<const unsigned char*>(text), p) == Wild::match;
}

namespace {

// One line of an ignore file.
struct Pattern {
  std::string text;         // without '!', the trailing '/' and a leading '/'
  std::size_t literal = 0;  // the length of its start without glob characters
  std::size_t base = 0;     // the length of the directory it applies under ("" or "dir/")
  bool negative = false;
  bool directory_only = false;
  bool basename_only = false;  // no '/': matches the last component at any depth
};

std::optional<Pattern> parse_pattern(std::string line, std::size_t base) {
  // Trailing blanks go unless escaped.
  std::size_t keep = line.size();
  bool in_blanks = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (!in_blanks) keep = i;
      in_blanks = true;
      continue;
    }
    if (line[i] == '\\' && ++i == line.size()) {
      in_blanks = false;
      break;
    }
    in_blanks = false;
  }
  if (in_blanks) line.resize(keep);
  if (line.empty() || line[0] == '#') return std::nullopt;
  Pattern p;
  p.base = base;
  std::string_view text = line;
  if (text.starts_with('!')) {
    p.negative = true;
    text.remove_prefix(1);
  }
  if (text.ends_with('/')) {
    p.directory_only = true;
    text.remove_suffix(1);
  }
  p.basename_only = text.find('/') == std::string_view::npos;
  std::size_t literal = 0;
  while (literal < text.size() && !glob_special(text[literal])) ++literal;
  if (!p.basename_only && text.starts_with('/')) {
    text.remove_prefix(1);
    if (literal > 0) --literal;
  }
  p.text = text;
  p.literal = literal;
  return p;
}

// path is relative to the top of the rules, name its last component.
bool pattern_matches(const Pattern& p, const std::string& path, std::string_view name, bool dir) {
  if (p.directory_only && !dir) return false;
  if (p.basename_only) return glob_matches(p.text.c_str(), std::string(name).c_str());
  if (path.size() <= p.base) return false;  // the rules of a directory apply below it
  std::string_view rest = std::string_view(path).substr(p.base);
  if (p.literal > 0) {
    if (rest.size() < p.literal || rest.compare(0, p.literal, p.text, 0, p.literal) != 0)
      return false;
    if (p.literal == p.text.size()) return rest.size() == p.literal;
  }
  // The literal start is compared apart, as git does (which matters to a
  // "**" right after it).
  return glob_matches(p.text.c_str() + p.literal, std::string(rest.substr(p.literal)).c_str());
}

// The rules in force, later ones first in precedence (the last that matches
// decides).
class Rules {
 public:
  void add(std::string_view buffer, std::size_t base) {
    if (buffer.starts_with("\xEF\xBB\xBF")) buffer.remove_prefix(3);
    while (!buffer.empty()) {
      std::size_t end = std::min(buffer.find('\n'), buffer.size());
      std::string_view line = buffer.substr(0, end);
      buffer.remove_prefix(std::min(end + 1, buffer.size()));
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (std::optional<Pattern> p = parse_pattern(std::string(line), base)) {
        patterns_.push_back(std::move(*p));
      }
    }
  }
  bool ignored(const std::string& path, std::string_view name, bool dir) const {
    for (auto p = patterns_.rbegin(); p != patterns_.rend(); ++p) {
      if (pattern_matches(*p, path, name, dir)) return !p->negative;
    }
    return false;
  }
  bool empty() const { return patterns_.empty(); }
  std::size_t size() const { return patterns_.size(); }
  void truncate(std::size_t n) { patterns_.resize(n); }

 private:
  std::vector<Pattern> patterns_;
};

// The git work tree a directory belongs to.
struct Repository {
  std::vector<std::string> tracked;  // paths relative to the top, sorted
  Rules rules;                       // excludes file, info/exclude, then the .gitignore files
  std::string prefix;                // the directory relative to the top: "" or "a/b/"
  bool ignored = false;              // the directory lies in an ignored one
};

// Finds the work tree of the directory open as fd (path as given), and reads
// its index and its ignore files down to the directory. Nothing outside a
// work tree; error set when the repository cannot be read.
std::optional<Repository> find_repository(int fd, const std::string& path, std::string& error) {
  // The directories from the root down to this one, open without following
  // a link; the path is made absolute from the working directory, which the
  // system gives without links.
  std::string absolute = path;
  if (!absolute.starts_with('/')) {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) {
      error = "working directory: " + describe(errno);
      return std::nullopt;
    }
    absolute = std::string(cwd) + "/" + absolute;
    std::free(cwd);
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < absolute.size();) {
    std::size_t end = std::min(absolute.find('/', at), absolute.size());
    std::string part = absolute.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  struct stat here;
  if (fstat(fd, &here) != 0) return std::nullopt;
  // O_PATH: a directory above may grant search alone. One directory is open
  // at a time (a deep one must not use up the descriptors): a first pass
  // down notes which levels hold a .git, a second opens the top again and
  // goes down from it.
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  struct Level {
    dev_t dev;
    bool git;
  };
  std::vector<Level> levels;
  struct stat st;
  auto down_to = [&](std::size_t depth, bool note) {
    Fd level(open("/", kFlags));
    for (std::size_t i = 0; level.fd >= 0; ++i) {
      if (note && fstat(level.fd, &st) == 0)
        levels.push_back({st.st_dev, exists_at(level.fd, ".git")});
      if (i == depth) break;
      level = Fd(openat(level.fd, parts[i].c_str(), kFlags));
    }
    return level;
  };
  auto is_here = [&](const Fd& level) {
    if (level.fd < 0) {
      error = path + ": " + describe(errno);
      return false;
    }
    if (fstat(level.fd, &st) != 0 || st.st_dev != here.st_dev || st.st_ino != here.st_ino) {
      error = path + ": changed while being looked at";
      return false;
    }
    return true;
  };
  if (!is_here(down_to(parts.size(), true)) || levels.size() != parts.size() + 1) {
    return std::nullopt;
  }
  // The nearest directory with a .git, on this file system.
  std::size_t top = levels.size();
  while (top-- > 0) {
    if (levels[top].dev != here.st_dev) return std::nullopt;
    if (levels[top].git) break;
    if (top == 0) return std::nullopt;
  }
  Fd level = down_to(top, false);
  if (level.fd < 0 || !exists_at(level.fd, ".git")) {
    error = path + ": changed while being looked at";
    return std::nullopt;
  }
  std::string top_path(top == 0 ? 1 : 0, '/');
  for (std::size_t i = 0; i < top; ++i) top_path += "/" + parts[i];

  // .git is the repository, or a file that names it ("gitdir: PATH"), as in
  // a linked work tree; the common directory holds info/exclude.
  std::optional<GitDirs> dirs = open_git_dirs(level.fd, top_path, error);
  if (!dirs) return std::nullopt;
  int common_dir = dirs->common_fd();

  Repository repo;
  std::optional<std::string> index = read_file_at(dirs->git.fd, "index", error);
  if (index) {
    // The object format: SHA-1 unless the configuration of a repository of
    // format 1 names another.
    std::string config_error;
    std::optional<std::string> config = read_file_at(common_dir, "config", config_error);
    std::optional<std::string> version, format;
    if (config) config_value(*config, "core", "repositoryformatversion", version);
    if (config && version == "1") config_value(*config, "extensions", "objectformat", format);
    std::size_t name_size = object_name_size(format.value_or("sha1"));
    std::string why;
    auto shared = [&](const std::string& name) {
      std::string ignored;
      return read_file_at(dirs->git.fd, name.c_str(), ignored);
    };
    if (!config_error.empty()) {
      error = "configuration of " + top_path + ": " + config_error;
    } else if (name_size == 0) {
      error = "index of " + top_path + ": not read (its object format " + *format +
              " is not supported)";
    } else if (!read_index(*index, name_size, shared, repo.tracked, why)) {
      error = "index of " + top_path + ": not read (" + why + ")";
    }
  }
  if (!error.empty()) return std::nullopt;
  if (std::optional<std::string> text = read_core_file(*dirs, top_path, "excludesfile", "ignore")) {
    repo.rules.add(*text, 0);
  }
  Fd info(openat(common_dir, "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::optional<std::string> exclude;
  if (info.fd >= 0) exclude = read_file_at(info.fd, "exclude", error);
  if (exclude) repo.rules.add(*exclude, 0);
  error.clear();  // an unreadable excludes file is left out, as git does
  // The .gitignore files of the directories above this one, and whether one
  // of them is ignored.
  for (std::size_t i = top; i < levels.size(); ++i) {
    if (i > top) {
      repo.prefix += parts[i - 1];
      if (!repo.ignored && repo.rules.ignored(repo.prefix, parts[i - 1], true)) repo.ignored = true;
      repo.prefix += '/';
    }
    if (repo.ignored) continue;  // and so is every one below
    if (i > top) level = Fd(openat(level.fd, parts[i - 1].c_str(), kFlags));
    if (i + 1 == levels.size()) {
      if (!is_here(level)) return std::nullopt;
      continue;
    }
    if (std::optional<std::string> text = read_file_at(level.fd, ".gitignore", error)) {
      repo.rules.add(*text, repo.prefix.size());
    }
    error.clear();
  }
  return repo;
}

struct Entry {
  std::string key;  // the name, and '/' after a directory's
  bool dir;
};

// A directory whose walk was handed to another thread: its results go in
// at the places where the walk that found it stood.
struct Task;
struct Split {
  std::size_t files;   // the place in the files of the walk that found it
  std::size_t errors;  // and in its errors
  Task* task;
};
struct Task {
  Fd fd;
  std::string rel;
  bool ignored = false;
  Rules rules;  // in force above it
  WalkResult result;
  std::vector<Split> splits;  // in order
};

// Threads that walk handed-over directories. A walk hands a directory over
// only while fewer wait than there are threads, so a few directories wait,
// each holding its descriptor.
class Pool {
 public:
  explicit Pool(std::size_t threads) : threads_(threads) {}

  bool hungry() const { return waiting_.load(std::memory_order_relaxed) < threads_; }

  Task* add(Fd fd, std::string rel, bool ignored, const Rules& rules) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& t = tasks_.emplace_back(std::make_unique<Task>());
    t->fd = std::move(fd);
    t->rel = std::move(rel);
    t->ignored = ignored;
    t->rules = rules;
    queue_.push_back(t.get());
    waiting_.store(queue_.size(), std::memory_order_relaxed);
    more_.notify_one();
    return t.get();
  }

  // Runs walk on each task until none waits and none runs; the thread that
  // calls it is one of the threads.
  template <typename F>
  void run(F walk) {
    std::vector<std::thread> helpers;
    try {
      while (helpers.size() + 1 < threads_) helpers.emplace_back([&] { serve(walk); });
    } catch (const std::system_error&) {
      // Fewer threads: those there are do the walk.
    } catch (const std::bad_alloc&) {
      // The same.
    }
    serve(walk);
    for (std::thread& t : helpers) t.join();
  }

 private:
  template <typename F>
  void serve(F& walk) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      more_.wait(lock, [&] { return !queue_.empty() || busy_ == 0; });
      if (queue_.empty()) {
        more_.notify_all();  // the walk is over
        return;
      }
      Task* t = queue_.front();
      queue_.pop_front();
      waiting_.store(queue_.size(), std::memory_order_relaxed);
      ++busy_;
      lock.unlock();
      walk(*t);
      lock.lock();
      --busy_;
      if (busy_ == 0 && queue_.empty()) more_.notify_all();
    }
  }

  const std::size_t threads_;
  std::mutex mutex_;
  std::condition_variable more_;
  std::deque<std::unique_ptr<Task>> tasks_;
  std::deque<Task*> queue_;
  std::atomic<std::size_t> waiting_{0};
  int busy_ = 0;
};

// The walk of one directory and of what lies below it, or of the part of
// it that is not handed to the pool.
class Walk {
 public:
  Walk(const std::optional<Repository>& repo, Rules rules, const Rules& excludes,
       const std::string& display, WalkResult& result, std::vector<Split>& splits, Pool* pool)
      : repo_(repo),
        rules_(std::move(rules)),
        excludes_(excludes),
        display_(display),
        result_(result),
        splits_(splits),
        pool_(pool) {}

  // Walks the directory open as self: rel is its path below the argument (""
  // or "a/b/"), ignored whether git ignores it. Past kHeld levels a directory
  // is closed while the walk is below it, and opened again as ".." of the
  // one it came back from (the same directory, or the walk of it ends with a
  // message), so that a deep tree does not use up the descriptors.
  void directory(Fd& self, const std::string& rel, bool ignored) {
    int fd = self.fd;
    std::string path = repo_ ? repo_->prefix + rel : rel;  // relative to the top
    std::size_t rules = 0;
    if (repo_) {
      rules = rules_.size();
      if (!ignored) {
        std::string error;
        if (std::optional<std::string> text = read_file_at(fd, ".gitignore", error)) {
          rules_.add(*text, path.size());
        }
      }
    }
    std::vector<Entry> entries;
    if (!read_entries(fd, rel, entries)) return;
    for (const Entry& e : entries) {
      bool dir = e.dir;
      std::string name = dir ? e.key.substr(0, e.key.size() - 1) : e.key;
      std::string entry_rel = rel + name;
      if (!excludes_.empty() && excludes_.ignored(entry_rel, name, dir)) continue;
      std::string entry_path = path + name;
      if (dir) {
        bool sub_ignored = ignored;
        if (repo_ && !ignored) sub_ignored = rules_.ignored(entry_path, name, true);
        // An ignored directory is entered only for its tracked files.
        if (sub_ignored && !tracked_below(entry_path + "/")) continue;
        Fd sub(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.fd < 0) {
          // Replaced by a link or another kind in the meantime: left out.
          if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT) fail(entry_rel, errno);
          continue;
        }
        if (exists_at(sub.fd, ".git")) continue;  // another work tree
        if (pool_ != nullptr && pool_->hungry()) {
          Task* task = pool_->add(std::move(sub), entry_rel + "/", sub_ignored, rules_);
          splits_.push_back({result_.files.size(), result_.errors.size(), task});
          continue;
        }
        struct stat was;
        bool held = depth_ < kHeld || fstat(fd, &was) != 0;
        if (!held) self = Fd();
        ++depth_;
        directory(sub, entry_rel + "/", sub_ignored);
        --depth_;
        if (held) continue;
        if (sub.fd < 0) break;  // the walk below failed so, and said so
        struct stat st;
        self = Fd(openat(sub.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (self.fd < 0 || fstat(self.fd, &st) != 0 || st.st_dev != was.st_dev ||
            st.st_ino != was.st_ino) {
          self = Fd();
          result_.errors.push_back(shown(rel) + ": changed while being walked");
          break;
        }
        fd = self.fd;
        continue;
      }
      if (is_temporary_name(name)) continue;
      if (repo_ && !tracked(entry_path) && (ignored || rules_.ignored(entry_path, name, false))) {
        continue;
      }
      // A file named "-" below "." keeps its "./": alone, the name means
      // standard input.
      std::string file = display_ + entry_rel;
      result_.files.push_back(file == "-" ? "./-" : std::move(file));
    }
    if (repo_) rules_.truncate(rules);
  }

  void fail(const std::string& rel, int error) {
    result_.errors.push_back(shown(rel) + ": " + describe(error));
  }

 private:
  // The directories and regular files of the directory open as fd, in the
  // order git sorts paths.
  bool read_entries(int fd, const std::string& rel, std::vector<Entry>& entries) {
    int copy = dup(fd);
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (d == nullptr) {
      int error = errno;
      if (copy >= 0) close(copy);
      fail(rel, error);
      return false;
    }
    for (;;) {
      errno = 0;
      struct dirent* e = readdir(d);
      if (e == nullptr) {
        if (errno != 0) {
          fail(rel, errno);
          closedir(d);
          return false;
        }
        break;
      }
      const char* name = e->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
          std::strcmp(name, ".git") == 0) {
        continue;
      }
      unsigned char type = e->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        entries.push_back({std::string(name) + "/", true});
      } else if (type == DT_REG) {
        entries.push_back({name, false});
      }
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return true;
  }

  std::string shown(const std::string& rel) const {
    std::string name = display_ + rel;
    return name.empty() ? "." : name;
  }

  bool tracked(const std::string& path) const {
    return std::binary_search(repo_->tracked.begin(), repo_->tracked.end(), path);
  }
  bool tracked_below(const std::string& dir) const {
    auto it = std::lower_bound(repo_->tracked.begin(), repo_->tracked.end(), dir);
    return it != repo_->tracked.end() && it->starts_with(dir);
  }

  // The directories held open below the argument, or below the directory
  // handed over.
  static constexpr int kHeld = 16;
  int depth_ = 0;
  const std::optional<Repository>& repo_;  // its rules are those above the argument
  Rules rules_;                            // those in force here
  const Rules& excludes_;
  const std::string& display_;
  WalkResult& result_;
  std::vector<Split>& splits_;
  Pool* pool_;
};

// Appends the results of a walk to out, those of the directories it handed
// over in their places.
void gather(WalkResult& from, const std::vector<Split>& splits, WalkResult& out) {
  std::size_t file = 0, error = 0;
  auto take = [&](std::size_t files, std::size_t errors) {
    for (; file < files; ++file) out.files.push_back(std::move(from.files[file]));
    for (; error < errors; ++error) out.errors.push_back(std::move(from.errors[error]));
  };
  for (const Split& split : splits) {
    take(split.files, split.errors);
    gather(split.task->result, split.task->splits, out);
  }
  take(from.files.size(), from.errors.size());
}

// The threads for a walk: as many as the jobs, but each with the
// descriptors it may hold.
std::size_t walk_threads(std::size_t jobs) {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
  std::uint64_t spare = limit.rlim_cur > 64 ? limit.rlim_cur - 64 : 0;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(spare / 20, 1, jobs));
}

}  // namespace

void walk_directory(const std::string& dir, const std::vector<std::string>& excludes,
                    std::size_t jobs, WalkResult& result) {
  std::string display = dir;
  while (display.size() > 1 && display.back() == '/') display.pop_back();
  if (display == ".") {
    display.clear();
  } else if (!display.ends_with('/')) {
    display += '/';
  }
  Fd fd(open_no_links(dir, O_RDONLY | O_DIRECTORY));
  if (fd.fd < 0) {
    result.errors.push_back(dir + ": " + describe(errno));
    return;
  }
  std::string error;
  std::optional<Repository> repo = find_repository(fd.fd, dir, error);
  if (!error.empty()) {
    result.errors.push_back(error);
    return;
  }
  // A .git directory, or one inside it (its top is then the work tree
  // above), is git's own: its hooks, configuration and objects are no text
  // to tidy.
  if (repo && repo->prefix.starts_with(".git/")) {
    result.errors.push_back(dir + ": inside a .git directory, not walked");
    return;
  }
  bool ignored = repo && repo->ignored;
  Rules rules, excluded;
  if (repo) rules = repo->rules;
  for (const std::string& line : excludes) excluded.add(line, 0);
  std::size_t threads = walk_threads(jobs);
  Pool pool(threads);
  Task* top = pool.add(std::move(fd), "", ignored, rules);
  // Memory that runs out leaves the whole directory alone.
  std::atomic<bool> out_of_memory{false};
  pool.run([&](Task& t) {
    try {
      Walk(repo, std::move(t.rules), excluded, display, t.result, t.splits,
           threads > 1 ? &pool : nullptr)
          .directory(t.fd, t.rel, t.ignored);
    } catch (const std::bad_alloc&) {
      out_of_memory.store(true);
    }
    t.fd = Fd();
  });
  if (out_of_memory.load()) {
    result.errors.push_back(dir + ": out of memory, left alone");
    return;
  }
  gather(top->result, top->splits, result);
}

}  // namespace blanktidy
