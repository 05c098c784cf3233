/*
 * Sorts a command's arguments in one pass of the constructor; the other methods only query the
 * result or check it. An option that takes a value ends up in both values_ and present_, a flag in
 * present_ alone.
 */
#include "cli/command_line.h"

namespace kaz::cli {

CommandLine::CommandLine(const std::vector<std::string>& args, std::set<std::string> valueOptions,
                         std::set<std::string> flags) {
  flags.insert("--help");
  flags.insert("-h");
  bool onlyPositional = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short for an option and counts as positional. "-1" is read as an option
    // unless it comes after "--" or is taken as another option's value.
    if (onlyPositional || arg.size() < 2 || arg[0] != '-') {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPositional = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only the first "=" splits, so "--a=b=c" gives "--a" the value "b=c". Short options do not
    // split there: "-j=4" gives "-j" the value "=4".
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    } else if (arg[1] != '-' && arg.size() > 2 && valueOptions.count(arg.substr(0, 2))) {
      // A short option with its value attached, as in "-j4".
      name = arg.substr(0, 2);
      inlineValue = arg.substr(2);
    }
    if (valueOptions.count(name)) {
      if (inlineValue) {
        values_[name] = *inlineValue;
      } else if (i + 1 < args.size()) {
        // Taken whatever it looks like, dashes included; advancing i keeps it from being parsed
        // again.
        values_[name] = args[++i];
      } else {
        throw UsageError("option " + name + " needs a value");
      }
      present_.insert(name);
    } else if (flags.count(name) && !inlineValue) {
      present_.insert(name);
    } else {
      // Also reached by a known flag with a value, such as "--help=1".
      throw UsageError("unknown option " + arg);
    }
  }
}

bool CommandLine::Has(const std::string& option) const { return present_.count(option) > 0; }

std::optional<std::string> CommandLine::Value(const std::string& option) const {
  const auto it = values_.find(option);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void CommandLine::RequirePositional(std::size_t min, std::size_t max) const {
  if (positional_.size() < min) throw UsageError("missing argument");
  if (positional_.size() > max) throw UsageError("too many arguments");
}

std::optional<double> CommandLine::Seconds(const std::string& option) const {
  const auto text = Value(option);
  if (!text) return std::nullopt;
  try {
    std::size_t used = 0;
    const double value = std::stod(*text, &used);
    // std::stod stops at the first character it cannot use: "3s" gives 3 with one of two
    // characters used, and is refused.
    if (used == text->size() && value > 0 && value <= 24 * 3600) return value;
  } catch (const std::exception&) {
    // Not a number: the usage error below says what is wanted.
  }
  throw UsageError(option + " needs a number of seconds");
}

}  // namespace kaz::cli
