#pragma once
// The frame every kaziderod-cli command runs in: its arguments parsed, its
// usage printed for --help, and its failures turned into messages and exit
// codes. Every message starts with "kaziderod-cli <command>: ". Wrong usage
// prints the reason and how to get help and exits with 2; work cancelled by
// Ctrl+C prints "Cancelled" and exits with 130; any other failure exits
// with 1.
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

// The exit code of work cancelled by Ctrl+C, as shells report a process
// ended by SIGINT.
inline constexpr int kCancelledExitCode = 130;

// "try 'kaziderod-cli <command> --help'" and a line break; an empty command
// names the program's own help.
std::string TryHelpLine(const std::string& command);

// Runs body with the parsed arguments and returns its exit code.
int RunCommand(const CommandInfo& command, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<int(const CommandLine&)>& body);

}  // namespace kaz::cli
