#pragma once
// A small parser for the arguments of one kaziderod-cli command: options
// ("--name VALUE", "--name=VALUE", "-j N", "-jN"), flags ("--keys") and positional
// arguments. Anything unknown is a usage error.
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kaz::cli {

// Wrong usage of a command; main prints the message and the command's usage
// and exits with code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommandLine {
 public:
  // valueOptions take a value ("--folder DIR"), flags do not ("--keys").
  // Both are given with their dashes. "--help" and "-h" are always known flags.
  CommandLine(const std::vector<std::string>& args, std::set<std::string> valueOptions,
              std::set<std::string> flags);

  bool Has(const std::string& option) const;
  std::optional<std::string> Value(const std::string& option) const;
  const std::vector<std::string>& Positional() const { return positional_; }
  bool WantsHelp() const { return Has("--help") || Has("-h"); }

  // Throws UsageError unless the number of positional arguments lies in min..max.
  void RequirePositional(std::size_t min, std::size_t max) const;

  // The option's value as a clip length: seconds above 0, at most a day;
  // nullopt when the option is not given. Throws UsageError "<option> needs
  // a number of seconds" for anything else.
  std::optional<double> Seconds(const std::string& option) const;

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> present_;
  std::vector<std::string> positional_;
};

}  // namespace kaz::cli
