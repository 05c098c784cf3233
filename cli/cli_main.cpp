/*
 * Turns the argument list into one call of a command's function and passes its exit code back
 * unchanged. RunCli answers the general help and the version itself; any other first word is
 * looked up by name, and the function found gets the remaining arguments and the caller's streams.
 * Usage errors found here go to the error stream and give 2, while help and version text go to the
 * output stream and give 0. Nothing is kept between calls.
 */
#include "cli/cli_main.h"

#include "cli/capture_command.h"
#include "cli/command_runner.h"
#include "cli/devices_command.h"
#include "cli/discover_command.h"
#include "cli/dump_command.h"
#include "cli/extract_command.h"
#include "cli/keys_command.h"
#include "cli/library_commands.h"
#include "cli/monitor_command.h"
#include "cli/pack_command.h"
#include "cli/unnamed_command.h"

namespace kaz::cli {

namespace {

// Written by hand, not built from FindCommand: a command added only there would run but not be
// listed here.
constexpr const char* kUsage =
    "usage: kaziderod-cli COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  keys FILE                 print the sub-fingerprints of an audio file\n"
    "  pack --name NAME OUT.kaf  write keys as a fingerprint file\n"
    "  dump [--keys] FILE.kaf    show a fingerprint file\n"
    "  extract [--folder DIR] [-j N] FILE|DIR...\n"
    "                            fingerprint WAV, MP3, FLAC, Ogg and Opus files into the\n"
    "                            fingerprint folder\n"
    "  devices                   list the sound inputs\n"
    "  monitor [--input FILE] ...  recognise what plays on a sound input or in a recording\n"
    "  history --input FILE --out FILE.csv\n"
    "                            scan a recording and export its song history\n"
    "  discover --input FILE [--keep DIR] ...\n"
    "                            find the clips a recording plays more than once that no\n"
    "                            fingerprint knows\n"
    "  capture --name NAME [--seconds N] ...\n"
    "                            record a fingerprint from a sound input while the clip plays\n"
    "  unnamed [--tsv]           list the unnamed fingerprints that Tolvane found\n"
    "  unnamed --name ID NAME | --delete ID\n"
    "                            name one as a fingerprint of the folder, or delete it\n"
    "  load [--folder DIR]       read the fingerprint folder into memory\n"
    "  list [--folder DIR]       load the fingerprint folder and print the memory listing\n"
    "\n"
    "Run 'kaziderod-cli help COMMAND' or 'kaziderod-cli COMMAND --help' for the\n"
    "options of a command, 'kaziderod-cli --version' for the version.\n";

using CommandFunction = int (*)(const std::vector<std::string>&, std::istream&, std::ostream&, std::ostream&);

// The commands that read nothing from standard input, in the form all take.
template <int (*Run)(const std::vector<std::string>&, std::ostream&, std::ostream&)>
int WithoutInput(const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err) {
  // Run is a template argument, so each command gets a plain function of its own whose address
  // fits CommandFunction; the input stream is dropped here.
  return Run(args, out, err);
}

// Names match exactly, case included. An unknown name gives nullptr, which callers must test
// before the call. "help" and "version" are not in the table, so "help help" ends as an unknown
// command.
CommandFunction FindCommand(const std::string& name) {
  if (name == "keys") return WithoutInput<RunKeysCommand>;
  if (name == "pack") return RunPackCommand;
  if (name == "dump") return WithoutInput<RunDumpCommand>;
  if (name == "extract") return WithoutInput<RunExtractCommand>;
  if (name == "devices") return WithoutInput<RunDevicesCommand>;
  if (name == "monitor") return WithoutInput<RunMonitorCommand>;
  if (name == "history") return WithoutInput<RunHistoryCommand>;
  if (name == "discover") return WithoutInput<RunDiscoverCommand>;
  if (name == "capture") return WithoutInput<RunCaptureCommand>;
  if (name == "unnamed") return WithoutInput<RunUnnamedCommand>;
  if (name == "load") return WithoutInput<RunLoadCommand>;
  if (name == "list") return WithoutInput<RunListCommand>;
  return nullptr;
}

// Returns the exit code so that a caller can report and leave in one statement; `reason` comes
// without prefix or line end.
int ReportUsageError(std::ostream& err, const std::string& reason) {
  err << "kaziderod-cli: " << reason << "\n" << TryHelpLine("");
  return 2;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty()) return ReportUsageError(err, "no command given");
  const std::string& command = args[0];
  // Needs the check for empty args above: begin() + 1 would otherwise pass the end.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // "help" counts here only when it stands alone; "--help" and "-h" win whatever follows them.
  if (command == "--help" || command == "-h" || (command == "help" && rest.empty())) {
    out << kUsage;
    return 0;
  }
  if (command == "--version" || command == "version") {
    out << "kaziderod-cli " << KAZ_VERSION << "\n";
    return 0;
  }
  // `rest` holds at least one word here, since a lone "help" has returned above, so rest[0]
  // exists.
  if (command == "help") {
    if (rest.size() > 1) return ReportUsageError(err, "help takes one command");
    const CommandFunction run = FindCommand(rest[0]);
    if (run == nullptr) return ReportUsageError(err, "unknown command \"" + rest[0] + "\"");
    // "help capture" thus takes the same path as "capture --help", and each command keeps its own
    // help text.
    return run({"--help"}, in, out, err);
  }
  const CommandFunction run = FindCommand(command);
  if (run == nullptr) return ReportUsageError(err, "unknown command \"" + command + "\"");
  return run(rest, in, out, err);
}

}  // namespace kaz::cli
