// Faults of the standard streams, against the built programs: each ends with
// status 1 and a message on standard error, after everything produced before
// the fault has been delivered. Slow and non-blocking streams are no fault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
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

TEST_P(IoFault, StdoutClosed) {
  auto r = run_program({GetParam()}, {.input = "abc\n", .close_stdout = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Write error: Bad file descriptor\n");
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
// the limit reaches the file, and the failure is reported.
TEST_P(IoFault, WriteFailsAfterPartOfTheOutput) {
  constexpr rlim_t kLimit = 300000;  // more than one output buffer, not a multiple of it
  std::string path = testing_support::temp_file("");
  std::string input = unchanged_text(1 << 20);
  auto r = run_program({GetParam()}, {.input = input, .stdout_file = path, .child_setup = [] {
                                        signal(SIGXFSZ, SIG_IGN);
                                        rlimit limit{kLimit, kLimit};
                                        setrlimit(RLIMIT_FSIZE, &limit);
                                      }});
  std::ifstream file(path, std::ios::binary);
  std::stringstream written;
  written << file.rdbuf();
  std::remove(path.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Write error: File too large\n");
  EXPECT_EQ(written.str().size(), kLimit);
  EXPECT_TRUE(written.str() == input.substr(0, kLimit));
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

INSTANTIATE_TEST_SUITE_P(Programs, IoFault, ::testing::Values(BLANKFOLD_PATH, EDGETRIM_PATH),
                         [](const auto& info) {
                           return is_blankfold(info.param) ? "blankfold" : "edgetrim";
                         });

}  // namespace
