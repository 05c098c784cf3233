#pragma once
// kaziderod-cli extract: fingerprints of WAV and MP3 files.
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 1 failure, 2 usage).
int RunExtractCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
