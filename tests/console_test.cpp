// The standard-stream behaviour the two programs share: failed writes and
// reads, and output shown on a terminal before the program waits for input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "program.h"

namespace {

using testing_support::run_program;

class Console : public ::testing::TestWithParam<std::string> {};

TEST_P(Console, WriteErrorOnFullDevice) {
  // Small output fails at the final flush, large output while running.
  for (std::size_t size : {std::size_t{3}, std::size_t{5} << 20}) {
    auto r =
        run_program({GetParam()}, {.input = std::string(size, 'x'), .stdout_file = "/dev/full"});
    EXPECT_EQ(r.status, 1) << size;
    EXPECT_EQ(r.err, "Write error: No space left on device\n") << size;
  }
}

TEST_P(Console, ReadErrorOnDirectory) {
  auto r = run_program({GetParam()}, {.stdin_file = "/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Read error: Is a directory\n");
  EXPECT_EQ(r.out, "");
}

// Reads from the terminal's master side until want has arrived or five seconds
// have passed.
std::string read_for(int fd, const std::string& want) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.size() < want.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t k = read(fd, buf, sizeof buf);
    if (k <= 0) break;
    got.append(buf, static_cast<std::size_t>(k));
  }
  return got;
}

// Starts program with standard input in and standard output out; in the
// child, unused (the parent's end of a pipe) is closed.
pid_t start(const std::string& program, int in, int out, int unused) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    close(unused);
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

// Everything fd gives until its end.
std::string read_all(int fd) {
  std::string got;
  char buf[65536];
  for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(k));
  return got;
}

// The exit status of pid, or -1 when it did not exit.
int exit_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// With standard output on a terminal, each line and a partial line show up
// while standard input, a pipe, is still open.
TEST_P(Console, TerminalSeesOutputBeforeEndOfInput) {
  int master = -1, slave = -1;
  ASSERT_TRUE(testing_support::open_raw_terminal(master, slave));
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  pid_t pid = start(GetParam(), in[0], slave, in[1]);
  close(in[0]);
  close(slave);
  ASSERT_EQ(write(in[1], "ab\n", 3), 3);
  EXPECT_EQ(read_for(master, "ab\n"), "ab\n");
  ASSERT_EQ(write(in[1], "cd", 2), 2);
  EXPECT_EQ(read_for(master, "cd"), "cd");
  close(in[1]);
  EXPECT_EQ(exit_status(pid), 0);
  close(master);
}

// A pipe on standard output is widened to hold a whole buffer of output,
// and every byte comes through it; a pipe its reader made wider stays so.
TEST_P(Console, PipeOnOutputHoldsAWholeBuffer) {
  std::string text;
  for (int i = 0; text.size() < (3 << 20); ++i) text += "line " + std::to_string(i) + "\n";
  std::string path = testing_support::temp_file(text);
  for (int before : {64 << 10, 1 << 20}) {
    int file = open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_GE(fcntl(out[0], F_SETPIPE_SZ, before), before);
    pid_t pid = start(GetParam(), file, out[1], out[0]);
    close(out[1]);
    close(file);
    std::string output = read_all(out[0]);
    EXPECT_EQ(exit_status(pid), 0);
    EXPECT_TRUE(output == text) << output.size();
    EXPECT_EQ(fcntl(out[0], F_GETPIPE_SZ), before < (256 << 10) ? 256 << 10 : before);
    close(out[0]);
  }
  unlink(path.c_str());
}

// Lines typed ahead on a terminal belong to whoever reads it next: after a
// refused line, blankfold has read nothing beyond it. Each read of a
// terminal in line mode returns one line. The output goes to a socket with
// little room, so the refusal's flush waits a while: time enough for a read
// beyond the refused line to take the next one.
TEST(ConsoleBlankfold, TerminalInputIsNotReadAhead) {
  int master = -1, slave = -1;
  ASSERT_TRUE(testing_support::open_line_terminal(master, slave));
  int out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  int room = 4096;
  ASSERT_EQ(setsockopt(out[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room), 0);
  ASSERT_EQ(setsockopt(out[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
  std::string lines;
  for (char c : {'w', 'x', 'y', 'z'}) lines += std::string(3000, c) + "\n";
  pid_t pid = start(BLANKFOLD_PATH, slave, out[1], out[0]);
  close(out[1]);
  // More than the terminal holds: the write ends once the program has read
  // up to the refused line.
  std::string typed = lines + "a\tb\n" + "keep\n";
  EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  usleep(300 * 1000);
  std::string output = read_all(out[0]);
  EXPECT_EQ(exit_status(pid), 1);
  EXPECT_TRUE(output == lines + "a") << output.size();
  ASSERT_EQ(fcntl(slave, F_SETFL, O_NONBLOCK), 0);
  char buf[4096];
  ssize_t k = read(slave, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, k > 0 ? static_cast<std::size_t>(k) : 0), "keep\n");
  close(out[0]);
  close(slave);
  close(master);
}

INSTANTIATE_TEST_SUITE_P(Programs, Console, ::testing::Values(BLANKFOLD_PATH, EDGETRIM_PATH),
                         [](const auto& info) {
                           return info.param.find("blankfold") != std::string::npos ? "blankfold"
                                                                                    : "edgetrim";
                         });

}  // namespace
