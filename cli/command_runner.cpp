#include "cli/command_runner.h"

#include <exception>

namespace kaz::cli {

int RunCommand(const CommandSpec& spec, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<int(const CommandLine&)>& body) {
  try {
    const CommandLine line(args, spec.valueOptions, spec.flags);
    if (line.WantsHelp()) {
      out << spec.usage;
      return 0;
    }
    return body(line);
  } catch (const UsageError& e) {
    err << "kaziderod-cli " << spec.name << ": " << e.what() << "\n" << spec.usage;
    return 2;
  } catch (const std::exception& e) {
    err << "kaziderod-cli " << spec.name << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace kaz::cli
