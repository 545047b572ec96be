// git's index file, read without running git: the paths of its entries, in
// each form git writes (versions 2, 3 and 4, either object format, a split
// index with its shared index, a sparse index, and its optional extensions).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blanktidy {

// The bytes of an object name in each object format git knows: 20 for
// "sha1", 32 for "sha256"; 0 for any other name.
std::size_t object_name_size(std::string_view format);

// Reads the shared index of a split index by its file name in the directory
// of the index ("sharedindex." and the object name in hex); nothing when it
// cannot be read.
using SharedIndex = std::function<std::optional<std::string>(const std::string& name)>;

// The paths of the entries of the index data, whose object names are
// name_size bytes long, sorted as git sorts them: regular files, links and
// the directories of a sparse index ("dir/"), not submodules. False with why
// set ("malformed", or what is not read) when the index cannot be read.
bool read_index(std::string_view data, std::size_t name_size, const SharedIndex& shared,
                std::vector<std::string>& paths, std::string& why);

}  // namespace blanktidy
