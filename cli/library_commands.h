#pragma once
// kaziderod-cli load and list: the fingerprint folder read into memory as
// "Re&load all fingerprints from harddisk" does.
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 1 failure, 2 usage).
int RunLoadCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
