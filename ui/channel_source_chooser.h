#pragma once
// ChannelSourceChooser: the main window's "&Change sound device..." and
// "&Select sound device..." — the device dialog for channel 0 and what its
// choice does to the channel and the settings — and the re-resolving of the
// channel's device by name after every showing.
//
// The channel's source is kept in two places that this class keeps alike:
// the settings (channelDevice, channelMode: what is stored) and the channel
// itself (its device record and split mode, through LiveListening). The
// settings' name is the name the channel's device is resolved by.
//
// Window thread only. Every reference passed in must outlive the object.
#include <functional>

#include "audio/device_info.h"

namespace kaz {
class IMessageBox;
class LiveListening;
class SettingsStore;
}  // namespace kaz

namespace kaz::ui {

class TForm8;

class ChannelSourceChooser {
 public:
  struct Services {
    TForm8& dialog;
    LiveListening& live;
    SettingsStore& settings;
    // Shows a failure to save the settings.
    IMessageBox& messages;
    // Refreshes the main window's channel panel (may be empty).
    std::function<void()> refreshChannelPanel;
    // Shows the dialog modally and returns its result; empty: exec. Tests
    // drive the dialog here.
    std::function<int(TForm8& dialog)> runDialog;
    // Lets pending window events run; empty: QCoreApplication::processEvents.
    std::function<void()> processEvents;
  };

  explicit ChannelSourceChooser(Services services);

  // The dialog for channel 0: it opens on the channel's device and split
  // mode. Cancelled: the device is re-resolved and nothing else changes.
  // Selected: the device is re-resolved, the channel is switched off, given
  // the chosen device and split mode, switched on again when it was on, the
  // settings are saved and the channel panel refreshed.
  void ChooseSoundcard1Click();

  // Enumerates the devices again (the dialog's list ends up with the default
  // entry selected) and, when the channel has a device name, gives the
  // channel the last entry of that name. A channel whose device is missing
  // keeps its record. The channel is not restarted: the record takes effect
  // the next time it is switched on.
  void RefreshChannelDevices();

 private:
  int SplitModeSetting() const;
  void ProcessEvents();

  Services services_;
};

}  // namespace kaz::ui
