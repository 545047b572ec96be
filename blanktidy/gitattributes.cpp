#include "blanktidy/gitattributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "blanktidy/dir_cache.h"
#include "blanktidy/git_files.h"
#include "blanktidy/open_path.h"
#include "blanktidy/walk.h"

namespace blanktidy {

const AttributeValue* Attributes::find(std::string_view name) const {
  for (const auto& [n, v] : list) {
    if (n == name) return &v;
  }
  return nullptr;
}

bool Attributes::is_set(std::string_view name) const {
  const AttributeValue* v = find(name);
  return v != nullptr && v->state == AttributeValue::State::set;
}

bool Attributes::is_unset(std::string_view name) const {
  const AttributeValue* v = find(name);
  return v != nullptr && v->state == AttributeValue::State::unset;
}

namespace {

constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;
constexpr std::size_t kMaxLine = 2048;  // git's: a line this long or longer is ignored
constexpr std::string_view kBlank = " \t\r\n";
constexpr std::string_view kMacroPrefix = "[attr]";

// Attribute names as numbers, the same for every file of a GitAttributes.
class Names {
 public:
  // The name's number, and the name as kept (it stays where it is, so it
  // is read without the lock).
  std::pair<std::uint32_t, const std::string*> id(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (auto it = ids_.find(name); it != ids_.end()) return {it->second, &names_[it->second]};
    const auto n = static_cast<std::uint32_t>(names_.size());
    const std::string& kept = names_.emplace_back(name);
    ids_.emplace(kept, n);
    return {n, &kept};
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> names_;  // stable: ids_ keys refer to them
  std::unordered_map<std::string_view, std::uint32_t> ids_;
};

struct State {
  std::uint32_t attr;
  const std::string* name;
  AttributeValue value;
};

struct Pattern {
  std::string text;        // without the trailing '/'
  std::size_t prefix = 0;  // the length of its start without glob characters
  bool no_dir = false;     // no '/': matches the base name
  bool must_be_dir = false;
  bool ends_with = false;  // "*literal"
};

struct Line {
  bool macro = false;
  std::uint32_t macro_attr = 0;
  Pattern pattern;
  std::vector<State> states;
};

struct File {
  std::vector<Line> lines;
  std::string base;  // the directory its patterns are relative to ("" or "a/b")
};

bool name_valid(std::string_view name) {
  if (name.empty() || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
  });
}

std::size_t span(std::string_view s, std::size_t at, bool blanks) {
  while (at < s.size() && (kBlank.find(s[at]) != std::string_view::npos) == blanks) ++at;
  return at;
}

// A C-style quoted string at the start of s (s[0] is '"'): its bytes, and
// the length of the quoted form; nothing when it is not one.
std::optional<std::string> unquote(std::string_view s, std::size_t& length) {
  std::string out;
  std::size_t i = 1;
  for (;;) {
    if (i >= s.size()) return std::nullopt;
    char c = s[i++];
    if (c == '"') break;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= s.size()) return std::nullopt;
    c = s[i++];
    switch (c) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
      case '"':
        out += c;
        break;
      case '0':
      case '1':
      case '2':
      case '3': {
        int value = c - '0';
        for (int k = 0; k < 2; ++k) {
          if (i >= s.size() || s[i] < '0' || s[i] > '7') return std::nullopt;
          value = value * 8 + (s[i++] - '0');
        }
        out += static_cast<char>(value);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  length = i;
  return out;
}

bool glob_special(char c) {
  return c == '*' || c == '?' || c == '[' || c == '\\';
}

Pattern parse_pattern(std::string_view p) {
  Pattern pattern;
  p = p.substr(0, p.find('\0'));  // the pattern is a C string to git
  std::size_t len = p.size();
  if (len > 0 && p[len - 1] == '/') {
    --len;
    pattern.must_be_dir = true;
  }
  pattern.no_dir = p.substr(0, len).find('/') == std::string_view::npos;
  std::size_t prefix = 0;
  while (prefix < p.size() && !glob_special(p[prefix])) ++prefix;
  pattern.prefix = std::min(prefix, len);
  pattern.ends_with = !p.empty() && p[0] == '*' &&
                      std::none_of(p.begin() + 1, p.end(), [](char c) { return glob_special(c); });
  pattern.text = p.substr(0, len);
  return pattern;
}

// One line; nothing when it is empty, a comment or ignored.
std::optional<Line> parse_line(std::string_view line, bool macro_ok, Names& names) {
  std::size_t at = span(line, 0, true);
  if (at == line.size() || line[at] == '#') return std::nullopt;
  if (line.size() >= kMaxLine) return std::nullopt;
  std::string unquoted;
  std::string_view name;
  std::size_t states;
  std::size_t quoted_length = 0;
  std::optional<std::string> q;
  if (line[at] == '"' && (q = unquote(line.substr(at), quoted_length))) {
    unquoted = std::move(*q);
    name = unquoted;
    states = at + quoted_length;
  } else {
    std::size_t end = span(line, at, false);
    name = line.substr(at, end - at);
    states = end;
  }
  Line result;
  if (name.size() > kMacroPrefix.size() && name.starts_with(kMacroPrefix)) {
    if (!macro_ok) return std::nullopt;
    result.macro = true;
    std::string_view macro = name.substr(kMacroPrefix.size());
    macro.remove_prefix(span(macro, 0, true));
    macro = macro.substr(0, span(macro, 0, false));
    if (!name_valid(macro)) return std::nullopt;
    result.macro_attr = names.id(macro).first;
  }
  std::string_view rest = line.substr(std::min(states, line.size()));
  std::size_t i = span(rest, 0, true);
  while (i < rest.size()) {
    std::size_t end = span(rest, i, false);
    std::string_view word = rest.substr(i, end - i);
    // As git finds '=': anywhere after the word's start, taken only inside it.
    std::size_t equals = rest.find('=', i);
    std::string_view attr = word;
    State state;
    state.value.state = AttributeValue::State::set;
    if (equals != std::string_view::npos && equals < end) attr = rest.substr(i, equals - i);
    if (attr.starts_with('-') || attr.starts_with('!')) {
      state.value.state =
          attr[0] == '-' ? AttributeValue::State::unset : AttributeValue::State::unspecified;
      attr.remove_prefix(1);
    } else if (equals != std::string_view::npos && equals < end) {
      state.value.state = AttributeValue::State::value;
      state.value.value = rest.substr(equals + 1, end - equals - 1);
    }
    if (!name_valid(attr)) return std::nullopt;
    std::tie(state.attr, state.name) = names.id(attr);
    result.states.push_back(std::move(state));
    i = span(rest, end, true);
  }
  if (!result.macro) {
    if (name.starts_with('!')) return std::nullopt;  // git refuses negative patterns
    result.pattern = parse_pattern(name);
  }
  return result;
}

std::shared_ptr<File> parse(std::string_view text, bool macro_ok, Names& names) {
  auto file = std::make_shared<File>();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    line = line.substr(0, line.find('\0'));  // a line is a C string to git
    if (std::optional<Line> l = parse_line(line, macro_ok, names))
      file->lines.push_back(std::move(*l));
  }
  if (file->lines.empty()) return nullptr;
  return file;
}

// Both are the ends of NUL-terminated strings (a pattern's text, the path
// looked up), so they are matched where they are.
bool glob(std::string_view pattern, std::string_view text) {
  return glob_matches(pattern.data(), text.data());
}

// Whether the pattern of a .gitattributes in base ("" for the top, else
// "a/b") matches rel, a path relative to the top; base_name its last
// component.
bool matches(const Pattern& p, std::string_view rel, std::string_view base_name,
             std::string_view base) {
  if (p.must_be_dir) return false;  // a file is never a directory
  std::string_view pattern = p.text;
  std::size_t prefix = p.prefix;
  if (p.no_dir) {
    if (prefix == pattern.size()) return base_name == pattern;
    if (p.ends_with) return base_name.ends_with(pattern.substr(1));
    return glob(pattern, base_name);
  }
  if (pattern.starts_with('/')) {
    pattern.remove_prefix(1);
    if (prefix > 0) --prefix;
  }
  if (rel.size() < base.size() + 1 || (!base.empty() && rel[base.size()] != '/') ||
      !rel.starts_with(base)) {
    return false;
  }
  std::string_view name = base.empty() ? rel : rel.substr(base.size() + 1);
  if (prefix > 0) {
    if (prefix > name.size() || name.substr(0, prefix) != pattern.substr(0, prefix)) return false;
    pattern.remove_prefix(prefix);
    name.remove_prefix(prefix);
    if (pattern.empty() && name.empty()) return true;
  }
  return glob(pattern, name);
}

using Macros = std::unordered_map<std::uint32_t, const Line*>;

// The macro definitions of files, the first of higher precedence: the last
// definition of the first file that has one wins.
void add_macros(const File* file, Macros& macros) {
  if (file == nullptr) return;
  for (auto l = file->lines.rbegin(); l != file->lines.rend(); ++l) {
    if (l->macro) macros.emplace(l->macro_attr, &*l);
  }
}

std::shared_ptr<const File> builtin(Names& names) {
  return parse("[attr]binary -diff -merge -text\n", true, names);
}

// One file of the stack, and the directory (relative to the top) its
// patterns are relative to.
// A line that may match a file of a directory, and the directory its
// pattern is relative to.
struct Candidate {
  const Line* line;
  const std::string* base;
};

// Whether the pattern of a file in base may match a file in dir (both
// relative to the top, dir at or below base): its start without glob
// characters agrees with what dir puts before the file's name.
bool may_match(const Pattern& p, const std::string& base, std::string_view dir) {
  if (p.must_be_dir) return false;
  if (p.no_dir) return true;
  std::string_view pattern = std::string_view(p.text).substr(0, p.prefix);
  if (pattern.starts_with('/')) pattern.remove_prefix(1);
  std::string known;
  if (dir.size() > base.size()) {
    known = std::string(dir.substr(base.empty() ? 0 : base.size() + 1)) + "/";
  }
  std::size_t n = std::min(pattern.size(), known.size());
  return pattern.substr(0, n) == std::string_view(known).substr(0, n);
}

// The lines of files (highest precedence first) that may match a file in
// dir, in the order git looks at them: each file's from its last line.
std::vector<Candidate> candidates(const std::vector<const File*>& files, std::string_view dir) {
  std::vector<Candidate> result;
  for (const File* file : files) {
    if (file == nullptr) continue;
    for (auto l = file->lines.rbegin(); l != file->lines.rend(); ++l) {
      if (!l->macro && may_match(l->pattern, file->base, dir)) result.push_back({&*l, &file->base});
    }
  }
  return result;
}

// The attributes of rel (the end of a NUL-terminated string) from the
// lines that may match it, highest precedence first, as git
// fills them: each attribute takes the first value found, and a macro set
// gives its attributes there and then.
Attributes resolve(const std::vector<Candidate>& lines, const Macros& macros,
                   std::string_view rel) {
  std::string_view base_name = rel.substr(rel.rfind('/') + 1);
  std::vector<std::pair<std::uint32_t, const State*>> found;
  std::unordered_set<std::uint32_t> many;  // found, once there are many
  auto known = [&](std::uint32_t attr) {
    if (!many.empty()) return many.count(attr) != 0;
    return std::any_of(found.begin(), found.end(),
                       [attr](const auto& f) { return f.first == attr; });
  };
  auto add = [&](std::uint32_t attr, const State* value) {
    found.emplace_back(attr, value);
    if (found.size() == 64) {
      for (const auto& f : found) many.insert(f.first);
    } else if (found.size() > 64) {
      many.insert(attr);
    }
  };
  // The states of lines being filled, last first; a macro's line goes on
  // top of the line that set it (no recursion: macros may nest deeply).
  struct Frame {
    const Line* line;
    std::size_t left;  // states still to look at, from the end
  };
  std::vector<Frame> frames;
  auto fill = [&](const Line& line) {
    frames.push_back({&line, line.states.size()});
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.left == 0) {
        frames.pop_back();
        continue;
      }
      const State& s = f.line->states[--f.left];
      if (known(s.attr)) continue;
      add(s.attr, &s);
      if (s.value.state != AttributeValue::State::set) continue;
      if (auto m = macros.find(s.attr); m != macros.end()) {
        frames.push_back({m->second, m->second->states.size()});
      }
    }
  };
  for (const Candidate& c : lines) {
    if (matches(c.line->pattern, rel, base_name, *c.base)) fill(*c.line);
  }
  Attributes result;
  for (const auto& f : found) {
    const State& s = *f.second;
    if (s.value.state != AttributeValue::State::unspecified)
      result.list.emplace_back(*s.name, s.value);
  }
  std::sort(result.list.begin(), result.list.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return result;
}

std::shared_ptr<const File> read_user_attributes(const std::optional<std::string>& text,
                                                 Names& names) {
  if (!text || text->size() > kMaxFileSize) return nullptr;
  return parse(*text, true, names);
}

// The files of one work tree that apply to every path in it.
struct Repository {
  std::string top;  // absolute ("" for /)
  std::shared_ptr<const File> system, global, top_file, info;
  Macros macros;
};

}  // namespace

// A directory's files: those of its work tree, and the .gitattributes of
// the directories from below the top down to it that have one.
struct DirectoryAttributes {
  std::shared_ptr<const Repository> repo;          // null: not in a work tree
  std::vector<std::shared_ptr<const File>> below;  // from the top down
  std::vector<Candidate> lines;                    // that may match a file here
};

struct GitAttributes::Cache {
  Names names;
  const std::shared_ptr<const File> binary = builtin(names);
  PerDirectory<DirectoryAttributes> dirs;

  DirectoryAttributes make(std::string_view dir) {
    DirectoryAttributes result;
    std::string path(dir);
    struct stat st;
    if (fstatat(AT_FDCWD, (path + "/.git").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      result.repo = repository(path);
    } else {
      if (dir.empty()) return result;
      const DirectoryAttributes& parent =
          dirs.get(dir.substr(0, dir.rfind('/')), [this](std::string_view d) { return make(d); });
      if (parent.repo == nullptr) return result;  // outside a work tree: nothing read
      result.repo = parent.repo;
      result.below = parent.below;
      if (auto text = read_small_file(path + "/.gitattributes", kMaxFileSize)) {
        if (auto file = parse(*text, false, names)) {
          file->base = path.substr(result.repo->top.size() + 1);
          result.below.push_back(std::move(file));
        }
      }
    }
    if (result.repo == nullptr) return result;
    const Repository& repo = *result.repo;
    std::vector<const File*> files{repo.info.get()};
    for (auto b = result.below.rbegin(); b != result.below.rend(); ++b) files.push_back(b->get());
    for (const File* f : {repo.top_file.get(), repo.global.get(), repo.system.get()}) {
      files.push_back(f);
    }
    result.lines = candidates(files, dir.substr(std::min(dir.size(), repo.top.size() + 1)));
    return result;
  }

  std::shared_ptr<const Repository> repository(const std::string& top) {
    Fd fd(open_no_links(top.empty() ? "/" : top, O_PATH | O_DIRECTORY));
    if (fd.fd < 0) return nullptr;
    std::string error;
    std::optional<GitDirs> git = open_git_dirs(fd.fd, top.empty() ? "/" : top, error);
    if (!git) return nullptr;
    auto repo = std::make_shared<Repository>();
    repo->top = top;
    const char* nosystem = std::getenv("GIT_ATTR_NOSYSTEM");
    if (nosystem == nullptr || *nosystem == '\0' || std::strcmp(nosystem, "0") == 0 ||
        std::strcmp(nosystem, "false") == 0) {
      repo->system = read_user_attributes(read_user_file("/etc/gitattributes"), names);
    }
    repo->global =
        read_user_attributes(read_core_file(*git, top, "attributesfile", "attributes"), names);
    if (auto text = read_small_file(top + "/.gitattributes", kMaxFileSize)) {
      repo->top_file = parse(*text, true, names);
    }
    Fd info(openat(git->common_fd(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (info.fd >= 0) {
      std::optional<std::string> text = read_file_at(info.fd, "attributes", error);
      repo->info = read_user_attributes(text, names);
    }
    for (const auto& file : {repo->info, repo->top_file, repo->global, repo->system}) {
      add_macros(file.get(), repo->macros);
    }
    add_macros(binary.get(), repo->macros);
    return repo;
  }
};

GitAttributes::GitAttributes() : cwd_(current_directory()), cache_(std::make_unique<Cache>()) {}

GitAttributes::~GitAttributes() = default;

Attributes GitAttributes::lookup(std::string_view path) {
  const std::string absolute = absolute_path(cwd_, path);
  if (absolute.empty()) return {};
  const std::string_view dir = std::string_view(absolute).substr(0, absolute.rfind('/'));
  const DirectoryAttributes& d =
      cache_->dirs.get_last(dir, [this](std::string_view p) { return cache_->make(p); });
  if (d.lines.empty()) return {};
  return resolve(d.lines, d.repo->macros,
                 std::string_view(absolute).substr(d.repo->top.size() + 1));
}

Attributes detail::attributes_from_text(std::string_view text, std::string_view rel) {
  Names names;
  std::shared_ptr<const File> file = parse(text, true, names);
  std::shared_ptr<const File> binary = builtin(names);
  Macros macros;
  add_macros(file.get(), macros);
  add_macros(binary.get(), macros);
  const std::string path(rel);
  const std::size_t slash = path.rfind('/');
  const std::string_view dir =
      std::string_view(path).substr(0, slash == std::string::npos ? 0 : slash);
  return resolve(candidates({file.get()}, dir), macros, path);
}

}  // namespace blanktidy
