/*
 * Runs a child on pipes, files or given descriptors and gathers what it wrote and how it ended.
 * After the fork, the parent keeps only its own pipe ends and one poll loop both feeds input and
 * drains the two outputs, so neither side can block the other. The child is reaped once both
 * output pipes have ended. The helpers at the end make terminals and temporary files to pass in as
 * those descriptors and paths.
 */
#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

// Reads errno, so it has to follow the failing call directly.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Runs in the forked child. dup2 clears close-on-exec on the copies it makes at 0, 1 and 2, while
// the original pipe ends vanish at exec.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const RunOptions& o, int in_fd,
                             int out_fd, int err_fd) {
  if (o.close_stdin) {
    close(0);
  } else if (o.stdin_fd >= 0) {
    dup2(o.stdin_fd, 0);
  } else {
    dup2(in_fd, 0);
  }
  if (o.close_stdout) {
    close(1);
  } else {
    dup2(out_fd, 1);
  }
  // Comes after descriptor 1 is set, since merging copies whatever 1 refers to by now.
  dup2(o.merge_stderr ? 1 : err_fd, 2);
  // An ignored signal stays ignored across fork and exec, and the parent ignores SIGPIPE, so the
  // default must be restored explicitly.
  signal(SIGPIPE, o.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  if (o.child_setup) o.child_setup();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // _exit skips the exit handlers and stdio buffers inherited from the parent; a failed exec shows
  // up as status 127.
  _exit(127);
}

}  // namespace

Run run_program(const std::vector<std::string>& argv, const RunOptions& o) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Without close-on-exec the child would hold the write end of its own input pipe and never see
  // end of input.
  check(pipe2(in_pipe, O_CLOEXEC) == 0 && pipe2(out_pipe, O_CLOEXEC) == 0 &&
            pipe2(err_pipe, O_CLOEXEC) == 0,
        "pipe");
  int in_fd = in_pipe[0];
  if (!o.stdin_file.empty()) {
    in_fd = open(o.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
    check(in_fd >= 0, "open stdin");
  }
  int out_fd = out_pipe[1];
  std::string out_path = o.stdout_in_file ? temp_file("") : o.stdout_file;
  if (!out_path.empty()) {
    out_fd = open(out_path.c_str(), O_RDWR | O_CLOEXEC);
    check(out_fd >= 0, "open stdout");
  }
  // The parent never takes SIGPIPE from a child that stops reading early.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) exec_child(argv, o, in_fd, out_fd, err_pipe[1]);
  // The outputs reach end of file only when no write end is left, so the parent's copies must go
  // or the loop below would not finish.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  Run r;
  std::size_t written = 0;
  int to_child = in_pipe[1];
  // Non-blocking, so that a write never waits on a child that is itself
  // waiting for its output to be read.
  fcntl(to_child, F_SETFL, O_NONBLOCK);
  if (o.input.empty() && !o.keep_stdin_open) {
    close(to_child);
    to_child = -1;
  }
  int from_out = out_pipe[0], from_err = err_pipe[0];
  while (from_out >= 0 || from_err >= 0) {
    bool fed = written == o.input.size();
    // poll skips negative descriptors: this drops finished streams, and keeps an open but fully
    // fed input pipe from waking the loop constantly.
    pollfd p[3] = {{from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {fed ? -1 : to_child, POLLOUT, 0}};
    check(poll(p, 3, -1) >= 0 || errno == EINTR, "poll");
    if (p[2].revents != 0) {
      std::size_t n = o.input.size() - written;
      // With 10 bytes of input and feed_piece 4, the writes are of at most 4, 4 and 2 bytes.
      if (o.feed_piece != 0 && n > o.feed_piece) n = o.feed_piece;
      ssize_t k = write(to_child, o.input.data() + written, n);
      if (k > 0) written += static_cast<std::size_t>(k);
      if (o.feed_pause_ms != 0) usleep(static_cast<useconds_t>(o.feed_pause_ms) * 1000);
      // EAGAIN only means the pipe is full, so the rest waits for the next poll; another error,
      // such as EPIPE from a child that stopped reading, ends the feeding.
      if ((k < 0 && errno != EAGAIN) || (written == o.input.size() && !o.keep_stdin_open)) {
        close(to_child);
        to_child = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (p[i].revents == 0) continue;
      char buf[65536];
      ssize_t k = read(p[i].fd, buf, sizeof buf);
      if (k > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(k));
      }
      // The limit is tested after a whole read, so out may exceed it: with a limit of 10, a first
      // read of 4096 bytes is kept entire.
      if (k <= 0 || (i == 0 && o.stdout_limit != 0 && r.out.size() >= o.stdout_limit)) {
        close(p[i].fd);
        (i == 0 ? from_out : from_err) = -1;
      }
    }
  }
  // Must precede waitpid: a child still waiting for end of input would otherwise never exit.
  if (to_child >= 0) close(to_child);
  int ws = 0;
  check(waitpid(pid, &ws, 0) == pid, "waitpid");
  // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  if (in_fd != in_pipe[0]) {
    // The child's descriptor shares its file offset with this one, so the offset shows how far the
    // child moved it.
    r.stdin_offset = lseek(in_fd, 0, SEEK_CUR);
    close(in_fd);
  }
  if (o.stdout_in_file) {
    char buf[65536];
    for (off_t at = 0;;) {
      // pread takes its own position, as the shared offset stands where the child left it.
      ssize_t k = pread(out_fd, buf, sizeof buf, at);
      check(k >= 0, "read stdout file");
      if (k == 0) break;
      r.out.append(buf, static_cast<std::size_t>(k));
      at += k;
    }
    unlink(out_path.c_str());
  }
  if (out_fd != out_pipe[1]) close(out_fd);
  return r;
}

namespace {

// Opens a pseudo-terminal pair and lets adjust change the slave's modes.
bool open_terminal(int& master, int& slave, void (*adjust)(termios&)) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  // The slave can be opened only after grantpt and unlockpt.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios t;
  if (slave < 0 || tcgetattr(slave, &t) != 0) return false;
  adjust(t);
  return tcsetattr(slave, TCSANOW, &t) == 0;
}

}  // namespace

bool open_raw_terminal(int& master, int& slave) {
  return open_terminal(master, slave, [](termios& t) { cfmakeraw(&t); });
}

bool open_line_terminal(int& master, int& slave) {
  return open_terminal(master, slave, [](termios& t) {
    t.c_lflag = (t.c_lflag | ICANON) & ~static_cast<tcflag_t>(ECHO | ECHONL);
  });
}

// The file outlives this call; removing it is up to the caller.
std::string temp_file(const std::string& data) {
  char path[] = "/tmp/blanktools-test-XXXXXX";
  int fd = mkstemp(path);
  check(fd >= 0, "mkstemp");
  check(write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()), "write");
  close(fd);
  return path;
}

}  // namespace testing_support
