#pragma once
// DesktopCommandLine: what `kaziderod` was asked to do by its arguments.
// Everything that is not one of its own options is a file to hand to the
// window (or to the copy that runs already); "--" ends the options, so a file
// whose name starts with a dash can still be named.
#include <string>
#include <vector>

namespace kaz {

struct DesktopCommandLine {
  enum class Action {
    Run,      // open the window (or hand the files over) with `files`
    Help,     // print the usage and end with 0
    Version,  // print the version and end with 0
    Refuse,   // print `error` and the hint to --help, end with 2
  };

  Action action = Action::Run;
  std::vector<std::string> files;
  std::string error;
  // --minimized: the window starts minimised (into the tray when the
  // settings minimise there), as the desktop session's autostart entry
  // starts the program.
  bool minimized = false;

  // --help and --version win over anything else on the line; otherwise the
  // first unknown option refuses the line.
  static DesktopCommandLine Parse(const std::vector<std::string>& arguments);
  // The text that --help prints.
  static std::string Usage();
  // The line that --version prints.
  static std::string VersionLine();
};

}  // namespace kaz
