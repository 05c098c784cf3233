#pragma once
// ChannelSourceChooser: the main window's "&Change sound device..." and
// "&Select sound device..." — the device dialog for channel 0. The widget
// work is here; what a choice does to the channel and the settings is
// ChannelSourceChoice's.
//
// Window thread only. Every reference passed in must outlive the object.
#include <functional>

namespace kaz {
class ChannelSourceChoice;
class SettingsStore;
}  // namespace kaz

namespace kaz::ui {

class DeviceDialog;

class ChannelSourceChooser {
 public:
  struct Services {
    DeviceDialog& dialog;
    ChannelSourceChoice& choice;
    // Read for the device and split mode the dialog opens on.
    const SettingsStore& settings;
    // Refreshes the main window's channel panel (may be empty).
    std::function<void()> refreshChannelPanel;
    // Shows the dialog modally and returns its result; empty: exec. Tests
    // drive the dialog here.
    std::function<int(DeviceDialog& dialog)> runDialog;
  };

  explicit ChannelSourceChooser(Services services);

  // The dialog for channel 0: it opens on the channel's device and split
  // mode (selected when the list arrives). Whatever the user does, the list
  // is asked for again afterwards (the dialog then shows the default entry
  // selected) and the channel's device is resolved again by name when it
  // comes (ChannelSourceChoice::ApplyListing): numbers may have changed
  // while the dialog was open. Selected: ChannelSourceChoice::Choose with
  // the chosen device and split mode, then the channel panel is refreshed.
  void ChooseSoundDevice();

 private:
  Services services_;
  // The next list the dialog shows re-resolves the channel's device.
  bool refreshPending_ = false;
};

}  // namespace kaz::ui
