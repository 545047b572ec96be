// open_no_links, in one openat2 call and one component at a time: the same
// names open and the same ones are refused, a link anywhere in them
// refused; relative to a directory descriptor and absolute.
#include "blanktidy/open_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

class OpenNoLinks : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/open-path-test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    ASSERT_EQ(mkdir((root_ + "/real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/real/sub").c_str(), 0755), 0);
    int fd = open((root_ + "/real/f").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(symlink("real", (root_ + "/link").c_str()), 0);
    ASSERT_EQ(symlink("f", (root_ + "/real/linkfile").c_str()), 0);
    ASSERT_EQ(symlink("sub", (root_ + "/real/linkdir").c_str()), 0);
    at_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at_, 0);
  }
  void TearDown() override {
    close(at_);
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string root_;
  int at_ = -1;
};

TEST_F(OpenNoLinks, LinksRefusedEverywhere) {
  struct Case {
    const char* path;
    int flags;
    bool opens;
  };
  const Case cases[] = {
      {"real/f", O_RDONLY, true},
      {"real/sub", O_RDONLY | O_DIRECTORY, true},
      {"real/sub/", O_RDONLY | O_DIRECTORY, true},
      {"real//sub/.", O_RDONLY | O_DIRECTORY, true},
      {"real/sub/../f", O_RDONLY, true},
      {".", O_RDONLY | O_DIRECTORY, true},
      {"link/f", O_RDONLY, false},              // a link on the way
      {"link", O_RDONLY | O_DIRECTORY, false},  // the last part a link
      {"real/linkfile", O_RDONLY, false},
      {"real/linkdir/", O_RDONLY | O_DIRECTORY, false},
      {"real/missing", O_RDONLY, false},
      {"real/f/x", O_RDONLY, false},  // a file on the way
  };
  for (const Case& c : cases) {
    for (bool whole : {true, false}) {
      for (bool absolute : {false, true}) {
        const std::string path = absolute ? root_ + "/" + c.path : c.path;
        const int at = absolute ? AT_FDCWD : at_;
        errno = 0;
        const int fd = whole ? blanktidy::open_no_links(path, c.flags, at)
                             : blanktidy::open_no_links_by_components(path, c.flags, at);
        SCOPED_TRACE(std::string(c.path) + (whole ? ", in one call" : ", by components") +
                     (absolute ? ", absolute" : ", relative"));
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
          close(fd);
        } else {
          EXPECT_NE(errno, 0);
        }
      }
    }
  }
}

}  // namespace
