/*
 * Sorts the arguments in one pass into file names, a flag, or an action that replaces the normal
 * run, and holds the texts for help and version. Nothing is printed or opened here: the caller
 * gets a plain value and acts on it.
 */
#include "app/desktop_command_line.h"

namespace kaz {

DesktopCommandLine DesktopCommandLine::Parse(const std::vector<std::string>& arguments) {
  DesktopCommandLine line;
  std::string unknownOption;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // An empty argument and a lone "-" are too short to be options and count as files; the size
    // test also runs before argument[0] is read. After "--" the flag wins, so {"--", "--help"}
    // yields the file "--help".
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      // Returning at once drops the files and any unknown option met earlier: {"--bad", "-h"}
      // gives Help. That is why an unknown option is only remembered until the loop ends.
      return DesktopCommandLine{Action::Help, {}, {}};
    } else if (argument == "--version") {
      return DesktopCommandLine{Action::Version, {}, {}};
    } else if (argument == "--minimized") {
      line.minimized = true;
    } else if (unknownOption.empty()) {
      unknownOption = argument;
    }
  }
  // Handing an unknown option to the running copy as a file name would only
  // show a puzzling "not supported" message there.
  if (!unknownOption.empty()) return DesktopCommandLine{Action::Refuse, {}, "unknown option \"" + unknownOption + "\""};
  return line;
}

std::string DesktopCommandLine::Usage() {
  return "Usage: kaziderod [OPTION]... [FILE]...\n"
         "Recognise songs and other sound clips in what the sound input plays.\n"
         "\n"
         "Each FILE is an audio file (WAV, MP3, FLAC, Ogg, Opus) to fingerprint, a .kaf\n"
         "fingerprint file to load, or the name of a fingerprint in the fingerprint\n"
         "folder. When a copy of the program runs already, the files are handed to it\n"
         "and this copy ends.\n"
         "\n"
         "      --minimized  start with the window minimized: in the system tray when\n"
         "                   \"Minimize to System Tray\" is on in the preferences and the\n"
         "                   desktop has a tray, else on the task bar\n"
         "  -h, --help       show this help and exit\n"
         "      --version    show the version and exit\n"
         "      --           treat every later argument as a file name\n"
         "\n"
         "Environment: KAZIDEROD_LOG_ACTIVITY=1 also writes every activity line to\n"
         "standard error.\n"
         "The terminal program kaziderod-cli does the same work without a window.\n";
}

std::string DesktopCommandLine::VersionLine() { return std::string("kaziderod ") + KAZ_VERSION + "\n"; }

}  // namespace kaz
