/*
 * Prints the table of sound inputs. RunCommand parses the arguments and answers --help before the
 * body runs, so the device list is built only for a real listing.
 */
#include "cli/devices_command.h"

#include "audio/device_list.h"
#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "cli/device_table.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli devices\n"
    "\n"
    "Lists the sound inputs of the sound server, one per line: the device number,\n"
    "the server's name of the source and its description, separated by tabs.\n"
    "'monitor --device' and 'capture --device' take any of the three, the settings\n"
    "the description or the server's name (-1, @DEFAULT_SOURCE@, is the default\n"
    "input; monitors of outputs hear what the computer itself plays).\n";

}  // namespace

int RunDevicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunCommand({"devices", kUsage, {}, {}}, args, out, err, [&](const CommandLine& line) {
    // The command takes no arguments; a stray one raises UsageError, which RunCommand turns into
    // exit code 2.
    line.RequirePositional(0, 0);
    out << DeviceTable(DeviceList());
    return 0;
  });
}

}  // namespace kaz::cli
