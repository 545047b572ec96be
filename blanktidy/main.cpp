// blanktidy: tidies the blanks of whole source trees in place.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "blanktidy/git_filter.h"
#include "blanktidy/options.h"
#include "blanktidy/report.h"
#include "blanktidy/run.h"

int main(int argc, char** argv) {
  // A closed standard stream gets /dev/null open the other way round, so
  // that reading or writing it fails as a closed one does; else the next
  // file opened (a spool, a temporary file) would take its number, and the
  // text meant for it would go there.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (null >= 0 && null != fd) close(null);
  }
  // A closed standard output and a file past the size limit are write errors
  // like any other, reported for their file, so that no signal ends the run
  // with a temporary file left behind.
  bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
  std::signal(SIGXFSZ, SIG_IGN);
  blanktidy::CommandLine command_line = blanktidy::parse_command_line(argc, argv);
  command_line.options.end_by_sigpipe = !sigpipe_ignored;
  std::fputs(command_line.out.c_str(), stdout);
  std::fputs(command_line.err.c_str(), stderr);
  if (!command_line.run) {
    // --help and --version: their text must reach standard output.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return command_line.status;
    // Its reader went away: no error, unless SIGPIPE was ignored.
    if (errno == EPIPE && !sigpipe_ignored) blanktidy::end_by_sigpipe();
    std::fprintf(stderr, "blanktidy: Write error: %s\n", std::strerror(errno));
    return 2;
  }
  if (command_line.options.git_filter) {
    blanktidy::wait_for_whole_requests();
    return blanktidy::git_filter(command_line.options, 0, 1);
  }
  return blanktidy::run(command_line.options);
}
