/*
 * Decides which sound input a live channel uses. The command line's device comes first, then the
 * one stored in the settings, then the default input, and the result is passed to the live channel
 * with its name and mode. Both lookups ask the device resolver and block until it answers.
 */
#include "cli/sound_input_channel.h"

#include <QEventLoop>
#include <QObject>
#include <stdexcept>

#include "app/device_resolver.h"
#include "cli/device_table.h"

namespace kaz::cli {

namespace {

// The command line has no window to keep turning: it waits for the answer.
DeviceListing ListDevices() {
  DeviceResolver resolver;
  QEventLoop loop;
  DeviceListing answer;
  // Connected before List is called so that the answer cannot be missed; the handler copies the
  // listing because the loop ends right after it.
  QObject::connect(&resolver, &DeviceResolver::listed, &loop, [&](quint64, const DeviceListing& listing) {
    answer = listing;
    loop.quit();
  });
  resolver.List();
  loop.exec();
  return answer;
}

}  // namespace

std::optional<DeviceInfo> CommandLineDevice(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const DeviceListing listing = ListDevices();
  if (auto found = FindDevice(listing.devices, *name)) return found;
  if (!listing.serverAnswered) {
    // Not an error before the server answers: the capture reports the
    // missing server and looks the name up once it is there.
    return listing.ChannelDevice(*name);
  }
  std::string table = DeviceTable(listing.devices);
  if (!table.empty() && table.back() == '\n') table.pop_back();
  throw std::runtime_error("no sound input \"" + *name +
                           "\"; the sound inputs are (number, server name, description):\n" + table);
}

void ConfigureSoundInput(LiveListening& live, const SettingsModel& settings, const std::optional<DeviceInfo>& device,
                         int splitMode, const std::string& command, std::ostream& err) {
  const std::string name = settings.channelName.toStdString();
  // Zero counts as a choice: with mode 2 in the settings, a splitMode of 0 gives 0 and only a
  // negative one gives 2.
  const int mode = splitMode >= 0 ? splitMode : static_cast<int>(settings.channelMode);
  // Stays default-constructed when neither the command line nor the settings name a device, which
  // stands for the default input.
  DeviceInfo input;
  if (device) {
    input = *device;
  } else {
    const std::string stored = settings.channelDevice.toStdString();
    if (!stored.empty()) {
      DeviceListing::Outcome outcome = DeviceListing::Outcome::Default;
      input = ListDevices().ChannelDevice(stored, &outcome);
      if (outcome == DeviceListing::Outcome::Missing) {
        err << "kaziderod-cli " << command << ": no sound input \"" << stored
            << "\" (from the settings); listening to the default input\n";
      }
    }
  }
  live.ConfigureChannel(name, mode, input);
}

}  // namespace kaz::cli
