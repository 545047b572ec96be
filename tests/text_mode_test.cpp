// The CR LF text-mode translation of the standard streams, switched on here
// on files, with reads and writes of every size so that a CR, an LF or a
// Ctrl-Z meets every buffer boundary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/console.h"
#include "program.h"

namespace {

using namespace std::string_literals;

// Opens a new file holding data; the name is gone at once.
int open_file(const std::string& data, int flags) {
  std::string path = testing_support::temp_file(data);
  int fd = open(path.c_str(), flags);
  std::remove(path.c_str());
  return fd;
}

std::string read_all(common::ByteSource& in) {
  std::string got;
  for (int c; (c = in.get()) != common::kEof;) got += static_cast<char>(c);
  EXPECT_EQ(in.get(), common::kEof) << "end of input is not final";
  return got;
}

// data read from a file through a stream whose reads take read_size bytes.
std::string read_through(const std::string& data, std::size_t read_size, bool text) {
  int fd = open_file(data, O_RDONLY);
  EXPECT_GE(fd, 0);
  std::vector<unsigned char> buffer(text ? read_size + 1 : read_size);
  common::FdSource in(fd, buffer.data(), buffer.size(), nullptr, text);
  std::string got = read_all(in);
  EXPECT_EQ(in.error(), 0);
  close(fd);
  return got;
}

struct TextCase {
  const char* name;
  std::string raw;   // bytes in the file
  std::string seen;  // bytes the program reads
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class TextInput : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextInput, EveryReadSize) {
  const TextCase& c = GetParam();
  for (std::size_t size = 1; size <= c.raw.size() + 1; ++size) {
    EXPECT_EQ(read_through(c.raw, size, true), c.seen) << "reads of " << size;
  }
}

// Without text mode (this host's streams) every byte arrives as it is.
TEST_P(TextInput, BinaryPassesEveryByte) {
  const TextCase& c = GetParam();
  for (std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    EXPECT_EQ(read_through(c.raw, size, common::kCrLfText), c.raw) << "reads of " << size;
  }
}

const TextCase kTextCases[] = {
    {"empty", "", ""},
    {"cr_lf_lines", "ab\r\ncd\r\n\r\n", "ab\ncd\n\n"},
    {"lone_cr_kept", "a\rb\r\r\nc", "a\rb\r\nc"},
    {"cr_last_byte", "ab\r", "ab\r"},
    {"only_cr", "\r", "\r"},
    {"crs_last", "\r\r", "\r\r"},
    {"lf_cr_not_a_pair", "a\n\rb\n\r", "a\n\rb\n\r"},
    {"ctrl_z_ends_input", "ab \x1a cd\r\n", "ab "},
    {"ctrl_z_first", "\x1a\r\n", ""},
    {"cr_before_ctrl_z", "a\r\x1a\n", "a\r"},
    {"cr_lf_before_ctrl_z", "a\r\n\x1a\r\n", "a\n"},
    {"other_bytes_kept", "\0\xff\x8d\x0a\x0d\x1b"s, "\0\xff\x8d\n\r\x1b"s},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextInput, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return info.param.name; });

// After a Ctrl-Z the file is not read any further.
TEST(TextInputEnd, NothingReadAfterCtrlZ) {
  int fd = open_file(
      "ab\x1a"
      "cdef",
      O_RDONLY);
  ASSERT_GE(fd, 0);
  unsigned char buffer[4];  // reads of 3
  common::FdSource in(fd, buffer, sizeof buffer, nullptr, true);
  EXPECT_EQ(read_all(in), "ab");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);
  close(fd);
}

TEST(TextInputEnd, FailedReadEndsInputWithItsError) {
  int fd = open("/", O_RDONLY);
  ASSERT_GE(fd, 0);
  unsigned char buffer[16];
  common::FdSource in(fd, buffer, sizeof buffer, nullptr, true);
  EXPECT_EQ(read_all(in), "");
  EXPECT_EQ(in.error(), EISDIR);
  close(fd);
}

// What reaches a file written through a text-mode sink of buffer_size bytes.
template <class Produce>
std::string write_through(std::size_t buffer_size, Produce produce) {
  int fd = open_file("", O_RDWR);
  EXPECT_GE(fd, 0);
  std::vector<unsigned char> buffer(buffer_size);
  common::FdSink out(fd, buffer.data(), buffer.size(), true);
  produce(out);
  out.flush();
  std::string got(4096, '\0');
  ssize_t k = pread(fd, got.data(), got.size(), 0);
  close(fd);
  got.resize(k > 0 ? static_cast<std::size_t>(k) : 0);
  return got;
}

TEST(TextOutput, LineFeedGoesOutAsCrLf) {
  const std::string program = "ab\ncd\r\n\r\x1a\n\n\n\xff\n"s;
  const std::string file = "ab\r\ncd\r\r\n\r\x1a\r\n\r\n\r\n\xff\r\n"s;
  for (std::size_t size = 2; size <= 2 * program.size() + 2; ++size) {
    EXPECT_EQ(write_through(size,
                            [&](common::ByteSink& out) {
                              for (char c : program) out.put(static_cast<unsigned char>(c));
                            }),
              file)
        << "buffer of " << size;
  }
}

// Blocks and runs longer than the buffer, as the filters write them.
TEST(TextOutput, BlocksAndRuns) {
  const std::string block = "x\ny\n\n";
  std::string got = write_through(8, [&](common::ByteSink& out) {
    out.write(reinterpret_cast<const unsigned char*>(block.data()), block.size());
    out.fill('\n', 9);
    out.fill(' ', 5);
    out.put('\n');
  });
  std::string crlfs;
  for (int i = 0; i < 9; ++i) crlfs += "\r\n";
  EXPECT_EQ(got, "x\r\ny\r\n\r\n" + crlfs + "     \r\n");
}

}  // namespace
