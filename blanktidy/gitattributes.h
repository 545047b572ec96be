// git's attributes of a path in a work tree, read as git 2.39 reads them
// (gitattributes(5)) without running git, with each directory's
// .gitattributes read and parsed once.
//
// The files, from the lowest precedence to the highest: /etc/gitattributes
// (unless GIT_ATTR_NOSYSTEM), the global file (core.attributesFile of git's
// configuration, else $XDG_CONFIG_HOME/git/attributes or
// ~/.config/git/attributes), the .gitattributes of each directory from the
// top of the work tree down to the file's own, and info/attributes of the
// repository. Within a file a later line wins. The top of the work tree is
// the nearest directory above the file that holds a .git (a directory, or a
// file that names one); outside a work tree a path has no attributes.
//
// Lines: blanks (space, TAB, CR) around words; '#' first starts a comment; a
// pattern (or one in double quotes with C escapes), then the attributes:
// `a` set, `-a` unset, `!a` unspecified (it hides what files of lower
// precedence say), `a=value`. A line with an invalid attribute name, a
// negative pattern (`!pat`) or of 2,048 bytes or more is ignored, as git
// ignores it. `[attr]name attributes` defines a macro, in the top
// .gitattributes, info/attributes, the global and the system file only;
// `binary` is built in as `-diff -merge -text`. A path given a macro set
// gets the macro's attributes too, where nothing of higher precedence said
// otherwise.
//
// Patterns are matched as git matches them for attributes: a pattern
// without '/' matches the file's name at any depth below its .gitattributes;
// one with '/' (a leading one is dropped) the path relative to that
// directory, with '*', '?' and [...] stopping at '/' and "**/" spanning
// directories; a pattern that ends in '/' matches directories only, so no
// file.
//
// Safety: a .gitattributes of the work tree is opened with no link followed
// anywhere in its path (open_no_links): a link named .gitattributes is not
// read, as git does not read one; neither is one in a directory reached
// through a link. info/attributes is read below the git directory without
// following a link there; the global and the system file are the user's
// own and links to them are followed. The repository's configuration is read
// only in the user's own repository. A file of more than 1 MiB is ignored
// (git takes up to 100 MB). Unlike git, a .gitattributes missing from the
// work tree is not read from the index.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace blanktidy {

struct AttributeValue {
  enum class State { set, unset, unspecified, value };
  State state = State::unspecified;
  std::string value;  // State::value
  bool operator==(const AttributeValue&) const = default;
};

// The attributes of a path: those set, unset or with a value, by name (what
// `git check-attr -a` lists, in the order of the names).
struct Attributes {
  std::vector<std::pair<std::string, AttributeValue>> list;
  // The attribute called name, or null when it is unspecified.
  const AttributeValue* find(std::string_view name) const;
  bool is_set(std::string_view name) const;
  bool is_unset(std::string_view name) const;
};

class GitAttributes {
 public:
  // Takes the current directory for the relative paths given to lookup().
  GitAttributes();
  ~GitAttributes();
  GitAttributes(const GitAttributes&) = delete;
  GitAttributes& operator=(const GitAttributes&) = delete;

  // The attributes of the file at path: absolute, or relative to the
  // directory current when this object was made (normalized as
  // EditorConfig::lookup does). Thread-safe; a directory's files are read at
  // its first use and kept for the life of this object.
  Attributes lookup(std::string_view path);

 private:
  struct Cache;
  std::string cwd_;
  std::unique_ptr<Cache> cache_;
};

namespace detail {
// The attributes that the text of one .gitattributes in the top of a work
// tree (macros allowed) gives the path rel (relative to that top): the
// parser and the resolution without a file system. For tests and the fuzzer.
Attributes attributes_from_text(std::string_view text, std::string_view rel);
}  // namespace detail

}  // namespace blanktidy
