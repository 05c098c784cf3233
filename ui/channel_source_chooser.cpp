/*
 * Runs the device dialog for the channel: opens it on the device in the settings, passes an
 * accepted choice on, and lets one list that arrives afterwards re-resolve the device.
 */
#include "ui/channel_source_chooser.h"

#include <QDialog>
#include <utility>

#include "app/channel_source_choice.h"
#include "app/settings_model.h"
#include "app/settings_store.h"
#include "ui/device_dialog.h"

namespace kaz::ui {

ChannelSourceChooser::ChannelSourceChooser(Services services) : services_(std::move(services)) {
  QObject::connect(&services_.dialog, &DeviceDialog::devicesListed, &services_.dialog, [this](const DeviceListing& listing) {
    if (!refreshPending_) return;
    refreshPending_ = false;
    services_.choice.ApplyListing(listing);
  });
}

void ChannelSourceChooser::ChooseSoundDevice() {
  DeviceDialog& dialog = services_.dialog;
  const SettingsModel& model = services_.settings.Model();
  dialog.SetSplitMode(static_cast<int>(model.channelMode));
  // Cleared so that the list asked for next, and F5's while the dialog is open, only fills the
  // dialog.
  refreshPending_ = false;
  dialog.FillDeviceTree(model.channelDevice.toStdString());
  const int result = services_.runDialog ? services_.runDialog(dialog) : dialog.exec();
  // Set before the request, and after a cancel too; the handler clears it, so one answer is
  // applied.
  refreshPending_ = true;
  dialog.FillDeviceTree({});
  if (result != QDialog::Accepted) return;
  services_.choice.Choose(dialog.SelectedDevice(), dialog.SplitMode());
  if (services_.refreshChannelPanel) services_.refreshChannelPanel();
}

}  // namespace kaz::ui
