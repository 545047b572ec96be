// The cost of giving a new file the rights of the file it replaces, per
// file: each iteration makes a new file beside the original, gives it the
// rights and removes it again. make_only does no more than that, so the
// figures above it are the rights' own cost. Originals: plain (no ACL, no
// extended attributes) and rich (a named-user ACL and three user.*
// attributes). Beside copy_rights: the former fchown and fchmod alone, and,
// where built with libacl and libattr, the same work through acl_get_fd,
// acl_set_fd and attr_copy_fd.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "blanktidy/rights.h"
#ifdef BLANKTOOLS_BENCH_LIBACL
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/acl.h>
#endif

namespace {

enum class Way { make_only, chown_chmod, copy_rights, libraries };

// An original in a new directory under the working directory (not a tmpfs:
// the file system of a real tree).
struct Original {
  std::string dir;
  int fd = -1;
  struct stat st {};
  explicit Original(bool rich) {
    char name[] = "rights-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    dir = name;
    fd = open((dir + "/f.c").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (rich) {
      // user::rw- user:65534:rw- group::--- mask::rw- other::r--
      const unsigned char acl[] = {2,   0,   0,   0,   1,  0, 6, 0, 255, 255, 255, 255, 2,  0, 6, 0,
                                   254, 255, 0,   0,   4,  0, 0, 0, 255, 255, 255, 255, 16, 0, 6, 0,
                                   255, 255, 255, 255, 32, 0, 4, 0, 255, 255, 255, 255};
      bool ok = fsetxattr(fd, "system.posix_acl_access", acl, sizeof acl, 0) == 0;
      for (const char* name : {"user.one", "user.two", "user.three"}) {
        ok = ok && fsetxattr(fd, name, "value", 5, 0) == 0;
      }
      if (!ok) {
        close(fd);
        fd = -1;
      }
    }
    if (fd >= 0) fstat(fd, &st);
  }
  ~Original() {
    if (fd >= 0) close(fd);
    if (!dir.empty()) {
      unlink((dir + "/f.c").c_str());
      rmdir(dir.c_str());
    }
  }
};

bool give(Way way, const Original& from, int to, std::string& error) {
  switch (way) {
    case Way::make_only:
      return true;
    case Way::chown_chmod: {
      bool owned = fchown(to, from.st.st_uid, from.st.st_gid) == 0;
      (void)owned;  // it did not have to succeed
      return fchmod(to, from.st.st_mode & 07777) == 0;
    }
    case Way::copy_rights:
      return blanktidy::copy_rights(from.fd, from.st, to, error);
    case Way::libraries: {
#ifdef BLANKTOOLS_BENCH_LIBACL
      if (fchown(to, from.st.st_uid, from.st.st_gid) != 0) return false;
      if (attr_copy_fd(nullptr, from.fd, nullptr, to, nullptr, nullptr) != 0) return false;
      if (fchmod(to, from.st.st_mode & 07777) != 0) return false;
      acl_t acl = acl_get_fd(from.fd);
      if (acl == nullptr) return false;
      bool ok = acl_set_fd(to, acl) == 0;
      acl_free(acl);
      return ok;
#else
      return false;
#endif
    }
  }
  return false;
}

void rights(benchmark::State& state, Way way, bool rich) {
  Original from(rich);
  if (from.fd < 0) {
    state.SkipWithError("cannot make the original (ACL or user.* attributes unsupported?)");
    return;
  }
  std::string temp = from.dir + "/.t.XXXXXX";
  std::string error;
  for (auto _ : state) {
    std::string path = temp;
    int to = mkostemp(path.data(), O_CLOEXEC);
    bool ok = to >= 0 && give(way, from, to, error);
    if (to >= 0) close(to);
    unlink(path.c_str());
    if (!ok) {
      state.SkipWithError(("failed: " + error).c_str());
      return;
    }
  }
}

BENCHMARK_CAPTURE(rights, plain_make_only, Way::make_only, false);
BENCHMARK_CAPTURE(rights, plain_chown_chmod, Way::chown_chmod, false);
BENCHMARK_CAPTURE(rights, plain_copy_rights, Way::copy_rights, false);
BENCHMARK_CAPTURE(rights, rich_copy_rights, Way::copy_rights, true);
#ifdef BLANKTOOLS_BENCH_LIBACL
BENCHMARK_CAPTURE(rights, plain_libraries, Way::libraries, false);
BENCHMARK_CAPTURE(rights, rich_libraries, Way::libraries, true);
#endif

}  // namespace
