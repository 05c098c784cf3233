#pragma once
// kaziderod-cli devices: the sound inputs a channel can listen to.
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 2 usage).
int RunDevicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
