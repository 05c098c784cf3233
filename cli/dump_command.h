#pragma once
// kaziderod-cli dump: shows a fingerprint file.
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 1 failure, 2 usage).
int RunDumpCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
