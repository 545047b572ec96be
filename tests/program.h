// Runs a built program as a child process, feeding its standard input and
// collecting its standard output and error.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct Run {
  std::string out;
  std::string err;
  int status = -1;         // exit status, or 128 + signal number
  long stdin_offset = -1;  // where a file standard input was left (stdin_file only)
};

struct RunOptions {
  std::string input{};          // written to a pipe on standard input
  std::string stdin_file{};     // else: standard input opened from this path
  bool close_stdin = false;     // else: no standard input at all
  std::string stdout_file{};    // else: standard output opened (for writing) on this path
  bool close_stdout = false;    // else: no standard output at all
  bool ignore_sigpipe = false;  // start the child with SIGPIPE ignored
  bool merge_stderr = false;    // standard error into the same pipe as standard output
};

Run run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// Writes data to a new temporary file and returns its path.
std::string temp_file(const std::string& data);

}  // namespace testing_support
