#pragma once
// kaziderod-cli keys: prints the sub-fingerprints of an audio file.
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 1 failure, 2 usage).
int RunKeysCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
