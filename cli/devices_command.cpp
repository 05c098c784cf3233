#include "cli/devices_command.h"

#include "audio/ka_devices.h"
#include "cli/command_line.h"
#include "cli/command_runner.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli devices\n"
    "\n"
    "Lists the sound inputs of the sound server, one per line: the device number\n"
    "and the name that 'monitor --device' and the settings take (-1 is the\n"
    "default input; monitors of outputs hear what the computer itself plays).\n";

}  // namespace

int RunDevicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunCommand({"devices", kUsage, {}, {}}, args, out, err, [&](const CommandLine& line) {
    line.RequirePositional(0, 0);
    const KaDevices devices;
    for (const TLInfo& device : devices.Devices()) out << device.DeviceID << "\t" << KaDevices::Caption(device) << "\n";
    return 0;
  });
}

}  // namespace kaz::cli
