// Table rows for running a built program: arguments and input in, standard
// output, status and standard error out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.h"

namespace testing_support {

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  int status;
  std::string err;
};

inline void expect_run(const std::string& program, const CliCase& c) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  Run r = run_program(argv, {.input = c.input});
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
}

// A bad command line reads nothing: standard input, a file, is left where it was.
inline void expect_input_unread(const std::string& program, const std::vector<std::string>& args,
                                const std::string& err, int status = 1) {
  std::string path = temp_file("some input\n");
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  Run r = run_program(argv, {.stdin_file = path});
  std::remove(path.c_str());
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.stdin_offset, 0);
}

inline std::string case_name(const ::testing::TestParamInfo<CliCase>& info) {
  return info.param.name;
}

}  // namespace testing_support
