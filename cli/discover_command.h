#pragma once
// kaziderod-cli discover: the clips a recording plays more than once that no
// fingerprint of the folder knows.
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 1 failure, 2 usage).
int RunDiscoverCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
