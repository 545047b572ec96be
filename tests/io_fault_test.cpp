// Faults of the standard streams, against the built programs: each ends with
// status 1 and a message on standard error, after everything produced before
// the fault has been delivered. Slow and non-blocking streams are no fault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "program.h"

namespace {

using testing_support::run_program;
using testing_support::RunOptions;

// Lines that both programs copy unchanged: single blanks reach no stop in
// pairs, and no line ends in a blank.
std::string unchanged_text(std::size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) s += "line " + std::to_string(i) + " of the text;\n";
  return s;
}

bool is_blankfold(const std::string& program) {
  return program.find("blankfold") != std::string::npos;
}

class IoFault : public ::testing::TestWithParam<std::string> {};

// Output to a closed standard output fails; with no output there is nothing
// to fail.
TEST_P(IoFault, StdoutClosed) {
  auto r = run_program({GetParam()}, {.input = "abc\n", .close_stdout = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Write error: Bad file descriptor\n");

  r = run_program({GetParam()}, {.close_stdout = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Network filesystems, and quotas on some, report a full disk only when the
// file is closed. A failed close of standard output is a write error, at the
// normal end and at a refusal (whose message it replaces), after all of the
// output has been written.
TEST_P(IoFault, CloseOfStdoutFails) {
  const std::string input = unchanged_text(3 << 20);
  struct Failure {
    const char* err;
    const char* message;
  };
  for (Failure f : {Failure{"5", "Write error: Input/output error\n"},
                    Failure{"122", "Write error: Disk quota exceeded\n"}}) {
    auto preload = [&] {
      setenv("LD_PRELOAD", CLOSE_FAILS_PATH, 1);
      setenv("CLOSE_FAILS_ERRNO", f.err, 1);
      setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    };
    auto r =
        run_program({GetParam()}, {.input = input, .stdout_in_file = true, .child_setup = preload});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, f.message);
    EXPECT_TRUE(r.out == input) << r.out.size();

    std::vector<std::string> refused = {GetParam()};
    if (is_blankfold(GetParam())) {
      r = run_program(refused, {.input = "ab\n\tc\n", .child_setup = preload});
      EXPECT_EQ(r.out, "ab\n");
    } else {
      refused.push_back("x");
      r = run_program(refused, {.input = "ab\n", .child_setup = preload});
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, f.message);

    // A failed write before it is what is reported.
    r = run_program({GetParam()},
                    {.input = input, .stdout_file = "/dev/full", .child_setup = preload});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Write error: No space left on device\n");
  }
}

// The reader closes the pipe after a while: with SIGPIPE ignored the write
// fails with EPIPE, which is reported; by default the signal ends the run.
TEST_P(IoFault, ReaderGoesAway) {
  std::string input = unchanged_text(8 << 20);
  auto r =
      run_program({GetParam()}, {.input = input, .ignore_sigpipe = true, .stdout_limit = 100000});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Write error: Broken pipe\n");
  EXPECT_GE(r.out.size(), 100000u);
  EXPECT_TRUE(r.out == input.substr(0, r.out.size()));

  r = run_program({GetParam()}, {.input = input, .stdout_limit = 100000});
  EXPECT_EQ(r.status, 128 + SIGPIPE);
  EXPECT_EQ(r.err, "");
}

// A file size limit makes a write stop part-way, then fail: every byte up to
// the limit reaches the file, and the failure is reported. The limits fall in
// the first, second and third output buffer (of 256 KiB): the failing write
// is the last one at the end, or one made while the program runs.
TEST_P(IoFault, WriteFailsAfterPartOfTheOutput) {
  std::string input = unchanged_text(1 << 20);
  for (rlim_t limit : {100000, 300000, 600000}) {
    std::string path = testing_support::temp_file("");
    auto r = run_program({GetParam()}, {.input = input, .stdout_file = path, .child_setup = [=] {
                                          signal(SIGXFSZ, SIG_IGN);
                                          rlimit l{limit, limit};
                                          setrlimit(RLIMIT_FSIZE, &l);
                                        }});
    std::ifstream file(path, std::ios::binary);
    std::stringstream written;
    written << file.rdbuf();
    std::remove(path.c_str());
    EXPECT_EQ(r.status, 1) << limit;
    EXPECT_EQ(r.err, "Write error: File too large\n") << limit;
    EXPECT_EQ(written.str().size(), limit);
    EXPECT_TRUE(written.str() == input.substr(0, limit)) << limit;
  }
}

TEST_P(IoFault, StdinClosed) {
  auto r = run_program({GetParam()}, {.close_stdin = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Read error: Bad file descriptor\n");
  EXPECT_EQ(r.out, "");
}

// The master side of a pseudo-terminal whose slave side has been closed
// hands out what was written to the slave, then fails with EIO: a read
// error after data has arrived. That data is filtered and written, the
// pending blanks at the end included (blankfold) or dropped (edgetrim).
TEST_P(IoFault, ReadFailsAfterData) {
  int master = -1, slave = -1;
  ASSERT_TRUE(testing_support::open_raw_terminal(master, slave));
  const std::string data = "x        y  \n  ab          ";
  ASSERT_EQ(write(slave, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(slave);
  auto r = run_program({GetParam()}, {.stdin_fd = master});
  close(master);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Read error: Input/output error\n");
  EXPECT_EQ(r.out, is_blankfold(GetParam()) ? "x\t y  \n  ab\t      " : "x        y\n  ab");
}

// A read error after many full reads of a stream that is no terminal,
// written to a file: this process's own memory read through /proc/self/mem,
// which fails with EIO where a mapping ends. What came before is filtered
// and written as from any other input.
TEST_P(IoFault, ReadFailsAfterManyReads) {
  const std::size_t size = 2 << 20;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* map =
      mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* data = static_cast<char*>(map);
  ASSERT_EQ(munmap(data + size, page), 0);  // the hole where reading fails
  std::string text = unchanged_text(size).substr(0, size);
  text.replace(text.size() - 5, 5, "  x  ");  // a run, and blanks held at the failure
  std::memcpy(data, text.data(), size);
  int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, reinterpret_cast<off_t>(data), SEEK_SET), reinterpret_cast<off_t>(data));

  auto want = run_program({GetParam()}, {.input = text});
  auto r = run_program({GetParam()}, {.stdout_in_file = true, .stdin_fd = fd});
  close(fd);
  munmap(data, size);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Read error: Input/output error\n");
  EXPECT_EQ(r.out.size(), want.out.size());
  EXPECT_TRUE(r.out == want.out);
}

// Standard input and output both non-blocking, the input arriving a few
// bytes at a time and the output far larger than a pipe holds: the programs
// wait for their streams, and the output is what a plain run gives.
TEST_P(IoFault, NonBlockingStreams) {
  std::string input;
  for (int i = 0; i < 40; ++i) input += "\"a   b\"          c  /*  \"  */        d   \n";
  auto want = run_program({GetParam()}, {.input = input});
  ASSERT_EQ(want.status, 0);
  auto non_blocking = [] {
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
  };
  auto r = run_program(
      {GetParam()},
      {.input = input, .feed_piece = 7, .feed_pause_ms = 1, .child_setup = non_blocking});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, want.out);

  std::string large = unchanged_text(8 << 20);
  r = run_program({GetParam()}, {.input = large, .child_setup = non_blocking});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.size(), large.size());
  EXPECT_TRUE(r.out == large);
}

// A stack of 16 KiB is enough: neither program keeps a large array on it.
// The input holds runs, trailing blanks and 8-bit bytes, over many buffers.
// The sanitizers' run-time needs more stack than that of its own, so the
// programs built with it are not held to it.
TEST_P(IoFault, SmallStack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "built with a sanitizer";
#endif
  std::string input;
  for (int i = 0; input.size() < (3u << 20); ++i) {
    input += "  \"a   b\"          c /* x */        d\xE9\xA0  \n" + std::to_string(i) + "    \n";
  }
  std::vector<std::vector<std::string>> command_lines = {{GetParam()}};
  if (!is_blankfold(GetParam())) command_lines.push_back({GetParam(), "s"});
  for (const auto& argv : command_lines) {
    auto want = run_program(argv, {.input = input});
    ASSERT_EQ(want.status, 0);
    auto r = run_program(argv, {.input = input, .stdout_in_file = true, .child_setup = [] {
                                  // Without the kernel's random offset of up
                                  // to 8 KiB at the top of the stack, which
                                  // would make the room left vary by run.
                                  personality(ADDR_NO_RANDOMIZE);
                                  rlimit l{16 * 1024, 16 * 1024};
                                  setrlimit(RLIMIT_STACK, &l);
                                }});
    EXPECT_EQ(r.status, 0) << argv.size();
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == want.out) << argv.size();
  }
}

// A refusal ends the program while its input is still open: it must not
// wait for more. The pieces arrive apart and the output goes to a file, so
// that the line with the TAB comes from a later read than the first lines.
TEST(IoFaultBlankfold, RefusalWhileInputStaysOpen) {
  auto r = run_program({BLANKFOLD_PATH}, {.input = "aaa\nbbb\nccc\nd\te\n",
                                          .stdout_in_file = true,
                                          .feed_piece = 4,
                                          .feed_pause_ms = 50,
                                          .keep_stdin_open = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Tab encountered\n");
  EXPECT_EQ(r.out, "aaa\nbbb\nccc\nd");
}

INSTANTIATE_TEST_SUITE_P(Programs, IoFault, ::testing::Values(BLANKFOLD_PATH, EDGETRIM_PATH),
                         [](const auto& info) {
                           return is_blankfold(info.param) ? "blankfold" : "edgetrim";
                         });

}  // namespace
