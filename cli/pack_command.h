#pragma once
// kaziderod-cli pack: writes keys as a fingerprint file.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 1 failure, 2 usage). Keys come from --keys FILE or `in`.
int RunPackCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
