#include "cli/cli_main.h"

#include "cli/capture_command.h"
#include "cli/devices_command.h"
#include "cli/dump_command.h"
#include "cli/extract_command.h"
#include "cli/keys_command.h"
#include "cli/library_commands.h"
#include "cli/monitor_command.h"
#include "cli/pack_command.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  keys FILE                 print the sub-fingerprints of an audio file\n"
    "  pack --name NAME OUT.kaf  write keys as a fingerprint file\n"
    "  dump [--keys] FILE.kaf    show a fingerprint file\n"
    "  extract [--folder DIR] [-j N] FILE|DIR...\n"
    "                            fingerprint WAV and MP3 files into the fingerprint folder\n"
    "  devices                   list the sound inputs\n"
    "  monitor [--input FILE] ...  recognise what plays on a sound input or in a recording\n"
    "  history --input FILE --out FILE.csv\n"
    "                            scan a recording and export its song history\n"
    "  capture --name NAME [--seconds N] ...\n"
    "                            record a fingerprint from a sound input while the clip plays\n"
    "  load [--folder DIR]       read the fingerprint folder into memory\n"
    "  list [--folder DIR]       load the fingerprint folder and print the memory listing\n"
    "\n"
    "Run 'kaziderod-cli COMMAND --help' for the options of a command.\n";

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    out << kUsage;
    return 0;
  }
  if (command == "keys") return RunKeysCommand(rest, out, err);
  if (command == "pack") return RunPackCommand(rest, in, out, err);
  if (command == "dump") return RunDumpCommand(rest, out, err);
  if (command == "extract") return RunExtractCommand(rest, out, err);
  if (command == "devices") return RunDevicesCommand(rest, out, err);
  if (command == "monitor") return RunMonitorCommand(rest, out, err);
  if (command == "history") return RunHistoryCommand(rest, out, err);
  if (command == "capture") return RunCaptureCommand(rest, out, err);
  if (command == "load") return RunLoadCommand(rest, out, err);
  if (command == "list") return RunListCommand(rest, out, err);
  err << "kaziderod-cli: unknown command \"" << command << "\"\n" << kUsage;
  return 2;
}

}  // namespace kaz::cli
