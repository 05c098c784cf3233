#pragma once
// kaziderod-cli capture: a fingerprint recorded from a sound input while the
// clip plays, as "&Capture from audio in..." makes it.
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 1 failure, 2 usage).
int RunCaptureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
