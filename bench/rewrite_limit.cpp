// The limit row of bench/tidy_run.sh for rewriting files in place: each file
// named is read whole and written back unchanged the way an in-place editor
// does it (`sed -i` among them): a new file beside it, the bytes, the mode,
// then a rename over the name. With --flush, one syncfs(2) at the end puts
// the whole run on disk. Nothing is tidied, so no program that rewrites
// files through a new file can be faster.
//
// Usage: rewrite_limit [--flush] FILE...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool fail(const std::string& what) {
  std::fprintf(stderr, "rewrite_limit: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n != 0) {
    ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool rewrite(const std::string& name, std::vector<char>& data) {
  int in = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return fail(name);
  struct stat st;
  if (fstat(in, &st) != 0) return fail(name);
  data.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t n = 0;
  for (ssize_t k; (k = read(in, data.data() + n, data.size() - n)) != 0;) {
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return fail(name);
    n += static_cast<std::size_t>(k);
    if (n == data.size()) data.resize(2 * n);
  }
  close(in);
  std::string::size_type slash = name.rfind('/');
  std::string temp =
      (slash == std::string::npos ? "" : name.substr(0, slash + 1)) + ".rewrite-limit.XXXXXX";
  int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) return fail(temp);
  bool ok = write_all(out, data.data(), n) && fchmod(out, st.st_mode & 07777) == 0;
  ok = close(out) == 0 && ok;
  if (!ok || rename(temp.c_str(), name.c_str()) != 0) {
    fail(name);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool flush = argc > 1 && std::strcmp(argv[1], "--flush") == 0;
  std::vector<char> data;
  bool ok = true;
  for (int i = flush ? 2 : 1; i < argc; ++i) ok = rewrite(argv[i], data) && ok;
  if (flush) {
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || syncfs(dir) != 0) ok = fail("syncfs");
    if (dir >= 0) close(dir);
  }
  return ok ? 0 : 1;
}
