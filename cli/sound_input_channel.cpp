#include "cli/sound_input_channel.h"

#include <stdexcept>

#include "audio/ka_devices.h"
#include "cli/device_table.h"

namespace kaz::cli {

std::optional<TLInfo> CommandLineDevice(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const KaDevices devices;
  if (auto found = FindDevice(devices, *name)) return found;
  std::string table = DeviceTable(devices);
  if (!table.empty() && table.back() == '\n') table.pop_back();
  throw std::runtime_error("no sound input \"" + *name +
                           "\"; the sound inputs are (number, server name, description):\n" + table);
}

void ConfigureSoundInput(LiveListening& live, const SettingsModel& settings, const std::optional<TLInfo>& device,
                         int splitMode, const std::string& command, std::ostream& err) {
  const std::string name = settings.channelName.toStdString();
  const int mode = splitMode >= 0 ? splitMode : static_cast<int>(settings.channelMode);
  TLInfo input;
  if (device) {
    input = *device;
  } else {
    input.DeviceName = settings.channelDevice.toStdString();
    if (!input.DeviceName.empty()) {
      const KaDevices devices;
      if (!devices.Resolve(input)) {
        err << "kaziderod-cli " << command << ": no sound input \"" << input.DeviceName
            << "\" (from the settings); listening to the default input\n";
      }
    }
  }
  live.ConfigureChannel(name, mode, input);
}

}  // namespace kaz::cli
