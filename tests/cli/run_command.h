#pragma once
// Runs kaziderod-cli in-process with the given arguments and standard input,
// catching what it prints.
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_main.h"

namespace kaz::cli {

struct Result {
  int code;
  std::string out;
  std::string err;
};

inline Result RunCommand(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int code = RunCli(args, in, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace kaz::cli
