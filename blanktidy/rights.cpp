#include "blanktidy/rights.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "blanktidy/io.h"

namespace blanktidy {

namespace {

// Setting this one sets the group bits of the mode from the ACL's mask, so it
// comes after the mode.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// Kept by the kernel itself from the others: never copied or removed.
bool kernel_kept(const std::string& name) {
  return name == "security.evm";
}

// The names of fd's extended attributes that this process may see; none on a
// file system without them. False with errno set when they cannot be read.
bool list_names(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list;
  for (;;) {
    ssize_t n = flistxattr(fd, nullptr, 0);
    if (n < 0) return errno == ENOTSUP;
    if (n == 0) return true;
    list.resize(static_cast<std::size_t>(n));
    n = flistxattr(fd, list.data(), list.size());
    if (n >= 0) {
      list.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) return false;  // else the list grew meanwhile
  }
  for (auto at = list.begin(); at != list.end();) {
    auto end = std::find(at, list.end(), '\0');
    if (end != at) names.emplace_back(at, end);
    at = end == list.end() ? end : end + 1;
  }
  return true;
}

// The value of fd's attribute name; false with errno set (ENODATA where it has
// none).
bool get_value(int fd, const std::string& name, std::string& value) {
  for (;;) {
    ssize_t n = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (n < 0) return false;
    value.resize(static_cast<std::size_t>(n));
    n = fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;  // else it grew meanwhile
  }
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool copy_rights(int from_fd, const struct stat& from, int to_fd, std::string& error) {
  auto fail = [&](const std::string& what, int e) {
    error = what + " (" + describe(e) + "), left alone";
    return false;
  };
  // Owner and group first: a change of owner clears the set-user-ID and
  // set-group-ID bits and file capabilities. A user who may write another
  // user's file cannot give the new file that owner.
  struct stat to;
  if (fstat(to_fd, &to) != 0) return fail("its owner cannot be kept", errno);
  if ((to.st_uid != from.st_uid || to.st_gid != from.st_gid) &&
      fchown(to_fd, from.st_uid, from.st_gid) != 0) {
    return fail(to.st_uid != from.st_uid ? "its owner cannot be kept" : "its group cannot be kept",
                errno);
  }

  std::vector<std::string> names;
  std::vector<std::string> present;  // on the new file: inherited, or given by the kernel
  if (!list_names(from_fd, names)) return fail("its extended attributes cannot be kept", errno);
  if (!list_names(to_fd, present)) return fail("its extended attributes cannot be kept", errno);
  for (const std::string& name : present) {
    if (!kernel_kept(name) && !has(names, name) && fremovexattr(to_fd, name.c_str()) != 0 &&
        errno != ENODATA) {
      return fail("extended attribute " + name + " of the new file cannot be removed", errno);
    }
  }
  // The others while the new file is still its owner's to write (a user.*
  // attribute needs write permission), the mode, then the ACL.
  std::string value;
  std::string old;
  auto copy = [&](const std::string& name) {
    if (!get_value(from_fd, name, value)) return errno == ENODATA;  // removed meanwhile
    if (has(present, name) && get_value(to_fd, name, old) && old == value) return true;
    return fsetxattr(to_fd, name.c_str(), value.data(), value.size(), 0) == 0;
  };
  for (const std::string& name : names) {
    if (name != kAccessAcl && !kernel_kept(name) && !copy(name)) {
      return fail("extended attribute " + name + " cannot be kept", errno);
    }
  }
  if (fchmod(to_fd, from.st_mode & 07777) != 0) return fail("its mode cannot be kept", errno);
  if (has(names, kAccessAcl) && !copy(kAccessAcl)) {
    return fail("its access ACL cannot be kept", errno);
  }

  // What the kernel may have left out without an error: the set-group-ID bit
  // of a group the process is not in.
  if (fstat(to_fd, &to) != 0) return fail("its mode cannot be kept", errno);
  if (to.st_uid != from.st_uid || to.st_gid != from.st_gid) {
    return fail("its owner cannot be kept", EPERM);
  }
  if ((to.st_mode & 07777) != (from.st_mode & 07777)) return fail("its mode cannot be kept", EPERM);
  return true;
}

}  // namespace blanktidy
