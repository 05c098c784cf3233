#include "app/channel_source_choice.h"

#include <QString>
#include <exception>
#include <utility>

#include "app/device_resolver.h"
#include "app/live_listening.h"
#include "app/settings_model.h"
#include "app/settings_store.h"
#include "common/message_box.h"

namespace kaz {

ChannelSourceChoice::ChannelSourceChoice(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  connect(&services_.resolver, &DeviceResolver::listed, this,
          [this](quint64 request, const DeviceListing& listing) {
            if (request != startRequest_) return;
            startRequest_ = 0;
            // At start-up a missing device records from the default input.
            Configure(listing, false);
            emit resolved(listing);
          });
}

int ChannelSourceChoice::SplitModeSetting() const {
  return static_cast<int>(services_.settings.Model().channelMode);
}

void ChannelSourceChoice::ResolveStoredDevice() {
  const SettingsModel& model = services_.settings.Model();
  // Until the list arrives the record is what a server that does not
  // answer gives: the name, looked up by the capture itself.
  const DeviceInfo device = DeviceListing{}.ChannelDevice(model.channelDevice.toStdString());
  services_.live.ConfigureChannel(model.channelName.toStdString(), SplitModeSetting(), device);
  startRequest_ = services_.resolver.List();
}

void ChannelSourceChoice::ApplyListing(const DeviceListing& listing) { Configure(listing, true); }

void ChannelSourceChoice::Configure(const DeviceListing& listing, bool keepMissing) {
  const std::string name = services_.settings.Model().channelDevice.toStdString();
  if (name.empty()) return;
  DeviceListing::Outcome outcome = DeviceListing::Outcome::Default;
  const DeviceInfo device = listing.ChannelDevice(name, &outcome);
  // A device that is missing now keeps its record: numbers and names of
  // the others may have moved, but this one is not there to move.
  if (keepMissing && outcome == DeviceListing::Outcome::Missing) return;
  LiveListening& live = services_.live;
  live.ConfigureChannel(live.ChannelName(), SplitModeSetting(), device);
}

void ChannelSourceChoice::Choose(const DeviceInfo& device, int splitMode) {
  LiveListening& live = services_.live;
  SettingsModel& model = services_.settings.Model();
  live.RestartChannel([&] {
    live.ConfigureChannel(live.ChannelName(), splitMode, device);
    model.channelDevice = QString::fromStdString(device.DeviceName);
    model.channelMode = static_cast<SettingsModel::ChannelMode>(splitMode);
  });
  try {
    if (!services_.settings.WriteSettings()) {
      // The channel listens to the new source all the same; only the next
      // start would not find it.
      services_.messages.ShowMessage("The settings could not be written to \"" +
                                     services_.settings.StoreFile().toStdString() + "\".");
    }
  } catch (const std::exception& error) {
    services_.messages.ShowMessage(error.what());
  }
}

}  // namespace kaz
