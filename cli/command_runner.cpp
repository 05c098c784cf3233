#include "cli/command_runner.h"

#include <exception>

namespace kaz::cli {

int RunCommand(const CommandInfo& command, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<int(const CommandLine&)>& body) {
  try {
    const CommandLine line(args, command.valueOptions, command.flags);
    if (line.WantsHelp()) {
      out << command.usage;
      return 0;
    }
    return body(line);
  } catch (const UsageError& e) {
    err << "kaziderod-cli " << command.name << ": " << e.what() << "\n" << command.usage;
    return 2;
  } catch (const std::exception& e) {
    err << "kaziderod-cli " << command.name << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace kaz::cli
