#include "ui/channel_source_chooser.h"

#include <QCoreApplication>
#include <QDialog>
#include <QString>
#include <exception>
#include <string>
#include <utility>

#include "app/live_listening.h"
#include "app/settings_model.h"
#include "app/settings_store.h"
#include "common/message_box.h"
#include "ui/device_dialog.h"

namespace kaz::ui {

ChannelSourceChooser::ChannelSourceChooser(Services services) : services_(std::move(services)) {}

int ChannelSourceChooser::SplitModeSetting() const {
  return static_cast<int>(services_.settings.Model().channelMode);
}

void ChannelSourceChooser::ProcessEvents() {
  if (services_.processEvents) {
    services_.processEvents();
  } else {
    QCoreApplication::processEvents();
  }
}

void ChannelSourceChooser::ChooseSoundcard1Click() {
  TForm8& dialog = services_.dialog;
  SettingsModel& model = services_.settings.Model();
  dialog.SetSplitMode(SplitModeSetting());
  dialog.FillDeviceTree(model.channelDevice.toStdString());
  const int result = services_.runDialog ? services_.runDialog(dialog) : dialog.exec();
  // Device numbers may have changed while the dialog was open, whatever the
  // user chose.
  RefreshChannelDevices();
  if (result != QDialog::Accepted) return;

  const int mode = dialog.SplitMode();
  const TLInfo device = dialog.SelectedDevice();
  LiveListening& live = services_.live;
  // The capture is set up when the channel starts, so the new source takes
  // effect by switching the channel off and on again.
  const bool wasActive = live.ChannelActive();
  if (wasActive) live.SetChannelActive(false);
  ProcessEvents();
  live.ConfigureChannel(live.ChannelName(), mode, device);
  model.channelDevice = QString::fromStdString(device.DeviceName);
  model.channelMode = static_cast<SettingsModel::ChannelMode>(mode);
  if (wasActive) {
    live.SetChannelActive(true);
    ProcessEvents();
  }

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
  if (services_.refreshChannelPanel) services_.refreshChannelPanel();
}

void ChannelSourceChooser::RefreshChannelDevices() {
  TForm8& dialog = services_.dialog;
  dialog.FillDeviceTree({});
  TLInfo device;
  device.DeviceName = services_.settings.Model().channelDevice.toStdString();
  if (device.DeviceName.empty()) return;
  if (!dialog.Devices().Resolve(device)) return;
  LiveListening& live = services_.live;
  live.ConfigureChannel(live.ChannelName(), SplitModeSetting(), device);
}

}  // namespace kaz::ui
