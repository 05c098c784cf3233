#pragma once
// Dispatch of kaziderod-cli's commands.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// args without the program name. Returns the exit code: 0 success, 1 failure, 2 usage.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
