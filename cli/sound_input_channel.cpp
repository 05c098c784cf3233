#include "cli/sound_input_channel.h"

#include "audio/ka_devices.h"

namespace kaz::cli {

void ConfigureSoundInput(LiveListening& live, const SettingsModel& settings, const std::optional<std::string>& device,
                         int splitMode, const std::string& command, std::ostream& err) {
  const std::string name = settings.channelName.toStdString();
  const int mode = splitMode >= 0 ? splitMode : static_cast<int>(settings.channelMode);
  TLInfo input;
  input.DeviceName = device ? *device : settings.channelDevice.toStdString();
  if (!input.DeviceName.empty()) {
    const KaDevices devices;
    if (!devices.Resolve(input)) {
      err << "kaziderod-cli " << command << ": no sound input \"" << input.DeviceName
          << "\"; listening to the default input\n";
    }
  }
  live.ConfigureChannel(name, mode, input);
}

}  // namespace kaz::cli
