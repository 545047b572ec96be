// The walk of a directory argument: the regular files below it, in the byte
// order of their paths, without following a link, entering .git or entering
// another work tree, and inside a git work tree without the files git ignores
// (tracked files always count). The ignore rules are read here, from the
// index, .gitignore, info/exclude and core.excludesFile, through descriptors
// opened without following links; git itself is not run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace blanktidy {

// Whether text (a path relative to the directory of the pattern) matches
// pattern, a glob of .gitignore: '*', '?' and [...] stop at '/', "**" between
// slashes spans directories, '\' escapes.
bool glob_matches(const char* pattern, const char* text);

struct WalkResult {
  std::vector<std::string> files;   // dir joined with each path, in byte order
  std::vector<std::string> errors;  // "PATH: reason" for what could not be read
};

// Appends to result the files below dir that are to be handled. excludes are
// lines of a .gitignore that apply relative to dir, after git's rules.
// Where dir is ".", the paths come without "./" (but a file named "-" comes
// as "./-", which is not standard input). Up to jobs threads read the
// directories; the results are the same as with one.
void walk_directory(const std::string& dir, const std::vector<std::string>& excludes,
                    std::size_t jobs, WalkResult& result);

}  // namespace blanktidy
