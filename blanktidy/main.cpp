// blanktidy: tidies the blanks of whole source trees in place.
#include <csignal>
#include <cstdio>

#include "blanktidy/options.h"
#include "blanktidy/run.h"

int main(int argc, char** argv) {
  // A closed standard output is a write error like any other, reported for
  // its file, so that no temporary file is left behind by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  blanktidy::CommandLine command_line = blanktidy::parse_command_line(argc, argv);
  std::fputs(command_line.out.c_str(), stdout);
  std::fputs(command_line.err.c_str(), stderr);
  if (!command_line.run) return std::fflush(stdout) == 0 ? command_line.status : 2;
  return blanktidy::run(command_line.options);
}
