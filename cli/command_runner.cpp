#include "cli/command_runner.h"

#include <exception>

#include "cli/interrupt.h"

namespace kaz::cli {

std::string TryHelpLine(const std::string& command) {
  return "try 'kaziderod-cli " + (command.empty() ? std::string() : command + " ") + "--help'\n";
}

int RunCommand(const CommandInfo& command, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<int(const CommandLine&)>& body) {
  const std::string prefix = std::string("kaziderod-cli ") + command.name + ": ";
  try {
    const CommandLine line(args, command.valueOptions, command.flags);
    if (line.WantsHelp()) {
      out << command.usage;
      return 0;
    }
    const int code = body(line);
    // Work that stopped short because of Ctrl+C ends the same way whatever
    // the command; a command for which Ctrl+C is the normal end (listening,
    // capturing) clears the flag once it has acted on it.
    if (InterruptCatcher::Interrupted()) {
      err << prefix << "Cancelled\n";
      return kCancelledExitCode;
    }
    return code;
  } catch (const UsageError& e) {
    err << prefix << e.what() << "\n" << TryHelpLine(command.name);
    return 2;
  } catch (const std::exception& e) {
    err << prefix << e.what() << "\n";
    return 1;
  }
}

}  // namespace kaz::cli
