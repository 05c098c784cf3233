#pragma once
// ChannelSourceChoice: channel 0's sound input — resolved from the
// settings' device name when the program starts, and what a choice in the
// device dialog does to the channel and the settings.
//
// The channel's source is kept in two places that this class keeps alike:
// the settings (channelDevice, channelMode: what is stored) and the channel
// itself (its device record and split mode, through LiveListening). The
// settings' name is the name the channel's device is resolved by. Device
// lists come from the DeviceResolver, so the thread that owns this object
// never waits for the sound server.
//
// Window thread only. Every reference passed in must outlive the object.
#include <QObject>
#include <string>

#include "app/device_listing.h"
#include "audio/device_info.h"

namespace kaz {

class DeviceResolver;
class IMessageBox;
class LiveListening;
class SettingsStore;

class ChannelSourceChoice : public QObject {
  Q_OBJECT

 public:
  struct Services {
    LiveListening& live;
    SettingsStore& settings;
    // Shows a failure to save the settings.
    IMessageBox& messages;
    DeviceResolver& resolver;
  };

  explicit ChannelSourceChoice(Services services, QObject* parent = nullptr);

  // Start-up: the channel takes the settings' name and split mode at once,
  // and the settings' device by name (which the capture can look up by
  // itself, should the channel start before the list arrives); the list is
  // asked for, and when it comes the channel gets the resolved record
  // (ApplyListing), then `resolved` follows.
  void ResolveStoredDevice();

  // The channel gets the entry of the settings' device name in listing (a
  // missing name records from the default input; see
  // DeviceListing::ChannelDevice). The channel is not restarted: the record
  // takes effect the next time it is switched on.
  void ApplyListing(const DeviceListing& listing);

  // A device chosen in the dialog: the channel is switched off, given the
  // device and split mode, switched on again when it was on; the settings
  // are saved (a failure is shown; the channel keeps its new source).
  void Choose(const DeviceInfo& device, int splitMode);

 signals:
  // The stored device was resolved (ResolveStoredDevice).
  void resolved(const kaz::DeviceListing& listing);

 private:
  int SplitModeSetting() const;
  void Configure(const DeviceListing& listing, bool keepMissing);

  Services services_;
  quint64 startRequest_ = 0;
};

}  // namespace kaz
