#pragma once
// The frame every kaziderod-cli command runs in: its arguments parsed, its
// usage printed for --help, and its failures turned into messages and exit
// codes (2 for wrong usage, with the usage; 1 for any other failure).
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace kaz::cli {

struct CommandInfo {
  const char* name;   // as typed after kaziderod-cli
  const char* usage;  // printed for --help and after a usage error
  std::set<std::string> valueOptions;
  std::set<std::string> flags;
};

// Runs body with the parsed arguments and returns its exit code.
int RunCommand(const CommandInfo& command, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<int(const CommandLine&)>& body);

}  // namespace kaz::cli
