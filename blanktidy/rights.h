// The rights of a file handed on to the new file that replaces it: owner and
// group, mode, the access ACL and the extended attributes.
#pragma once

#include <sys/stat.h>

#include <string>

namespace blanktidy {

// Gives the new file open on to_fd the owner, group and mode of the file open
// on from_fd (whose status is from), its extended attributes (the access ACL
// among them) and no others. Called once the new file's data is written,
// since a write clears set-user-ID bits and file capabilities. False, with
// error set to a message that ends "left alone", when one of them cannot be
// given: the new file must then not replace the old one.
bool copy_rights(int from_fd, const struct stat& from, int to_fd, std::string& error);

}  // namespace blanktidy
