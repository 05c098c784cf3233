#include "cli/devices_command.h"

#include "audio/ka_devices.h"
#include "cli/command_line.h"
#include "cli/command_runner.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli devices\n"
    "\n"
    "Lists the sound inputs of the sound server, one per line: the device number,\n"
    "the name and the server's name of the source, separated by tabs. 'monitor\n"
    "--device', 'capture --device' and the settings take either name (-1 is the\n"
    "default input; monitors of outputs hear what the computer itself plays).\n";

}  // namespace

int RunDevicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunCommand({"devices", kUsage, {}, {}}, args, out, err, [&](const CommandLine& line) {
    line.RequirePositional(0, 0);
    const KaDevices devices;
    for (std::size_t i = 0; i < devices.Devices().size(); ++i) {
      const TLInfo& device = devices.Devices()[i];
      out << device.DeviceID << "\t" << KaDevices::Caption(device);
      if (!devices.SourceName(i).empty()) out << "\t" << devices.SourceName(i);
      out << "\n";
    }
    return 0;
  });
}

}  // namespace kaz::cli
