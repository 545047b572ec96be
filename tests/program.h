// Runs a built program as a child process, feeding its standard input and
// collecting its standard output and error.
#pragma once

#include <cstddef>
#include <functional>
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
  bool stdout_in_file = false;  // else: standard output a new regular file, read back into out
  bool close_stdout = false;    // else: no standard output at all
  bool ignore_sigpipe = false;  // start the child with SIGPIPE ignored
  bool merge_stderr = false;    // standard error into the same pipe as standard output

  // For faults and slow streams.
  int stdin_fd = -1;                    // standard input is this descriptor (before stdin_file)
  std::size_t stdout_limit = 0;         // stop reading standard output after this many bytes
  std::size_t feed_piece = 0;           // write the input in pieces of at most this size ...
  int feed_pause_ms = 0;                // ... with this pause after each
  bool keep_stdin_open = false;         // the input pipe stays open until the program ends
  std::function<void()> child_setup{};  // runs in the child just before exec
};

Run run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// Opens a pseudo-terminal in raw mode (no line-end translation, no echo):
// the master side for the test, the slave side for a program.
bool open_raw_terminal(int& master, int& slave);
// The same in line mode without echo: each read of the slave side returns
// one line.
bool open_line_terminal(int& master, int& slave);

// Writes data to a new temporary file and returns its path.
std::string temp_file(const std::string& data);

}  // namespace testing_support
