#pragma once
// DeviceDialog: "Change sound device" — the sound inputs a channel can listen to,
// the part of the input it takes, and the way to the input's mixer.
//
// The group "Available sound devices" holds the list of inputs (the default
// entry first, captioned "Default input device"), the radio buttons "Left &&
// right channel", "Left channel" and "Right channel", a note about
// splitting stereo inputs and "Set &parameters..."; below it "&Select"
// (default) and "&Cancel". The list's context menu has "&Set
// parameters...", and a double click on an entry does the same. F5
// enumerates again and selects the entry that was selected when the dialog
// was shown.
//
// "&Select" copies the selected entry into SelectedDevice and closes with
// QDialog::Accepted; with nothing selected the dialog stays open. "Set
// &parameters..." (disabled for the default entry) shows the mixer dialog
// for the selected input; when the input has no mixer a message box says so.
//
// The dialog is made once and reused: FillDeviceTree asks the device
// resolver for the list and rebuilds it when the answer arrives (the window
// thread never waits for the sound server; until then the list shows what
// it showed before); the list's entries are valid until the next rebuild;
// SelectedDevice is a copy. Window thread only.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "app/device_listing.h"
#include "audio/device_info.h"
#include "audio/device_list.h"
#include "ui/source_mixer_dialog.h"

class QAction;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kaz {
class DeviceResolver;
class IMessageBox;
}

namespace kaz::ui {

class DeviceDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kNoMixerMessage = "There is no mixer available for this device. ";
  static constexpr const char* kNote =
      "Note: Your soundcard or soundcard driver might not separate the right and left channels\n"
      "perfectly from each other. In that case, you should not split a stereo channel into two\n"
      "different channels using the option above.";
  // Manufacturer number of the sound cards that the list marks with the
  // second icon.
  static constexpr std::uint16_t kSpecialManufacturer = 217;

  // Asks for the list at once. devices answers the dialog's questions for
  // the list; mixers opens the mixer of an input for the mixer dialog;
  // messages shows the dialog's messages and the mixer dialog's. Both must
  // outlive the dialog.
  DeviceDialog(DeviceResolver& devices, SourceMixerDialog::MixerOpener mixers, IMessageBox& messages, QWidget* parent = nullptr);
  ~DeviceDialog() override;

  // Asks for the list again; when it arrives the list is rebuilt, the last
  // entry whose name is name (case-sensitive; "" is the default entry) ends
  // up selected (none when no entry has that name) and devicesListed
  // follows. A later call supersedes an answer still on its way.
  void FillDeviceTree(const std::string& name);
  // An answer is on its way.
  bool Listing() const { return request_ != 0; }

  // The list as last enumerated.
  const DeviceList& Devices() const { return devices_; }
  // The entry that "&Select" took last.
  const DeviceInfo& SelectedDevice() const { return selectedDevice_; }

  // The part of the input: 0 both channels mixed to mono ("Left && right
  // channel"), 1 the left half, 2 the right half.
  void SetSplitMode(int mode);
  int SplitMode() const;

  // The handlers, public for the main window's menu and for tests.
  // "Set &parameters..." (button, pop-up item, double click).
  void SetParamsClick();
  // "&Select".
  void Select();
  // F5: enumerates again and selects the entry selected at show time.
  void RefreshList();
  // The pop-up menu is about to show: its item takes the button's state.
  void PopMenuPopup();

  QTreeWidget& DeviceTree() const { return *tree_; }
  QPushButton& ParamsButton() const { return *params_; }
  QPushButton& SelectButton() const { return *select_; }
  QPushButton& CancelButton() const { return *cancel_; }
  QAction& ParamsAction() const { return *paramsAction_; }
  QRadioButton& BothChannelsRadio() const { return *both_; }
  QRadioButton& LeftChannelRadio() const { return *left_; }
  QRadioButton& RightChannelRadio() const { return *right_; }
  QLabel& NoteLabel() const { return *note_; }
  SourceMixerDialog& MixerDialog() const { return *mixer_; }
  // The name remembered at show time.
  const std::string& RememberedName() const { return rememberedName_; }

 signals:
  // The list was rebuilt from this answer.
  void devicesListed(const kaz::DeviceListing& listing);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowListing(const DeviceListing& listing);
  // The list's items from devices_, the entry named fillName_ selected.
  void RebuildTree();
  // The entry behind the selected item; null without a selection.
  const DeviceInfo* SelectedEntry(std::size_t* index = nullptr) const;
  void TreeViewChange();
  void ShowPopMenu(const QPoint& position);

  DeviceResolver& resolver_;
  IMessageBox& messages_;
  DeviceList devices_{DeviceList::EmptyTag{}};
  quint64 request_ = 0;       // the answer the list waits for; 0: none
  std::string fillName_;      // the entry to select when it arrives
  DeviceInfo selectedDevice_;
  std::string rememberedName_;

  QTreeWidget* tree_;
  QRadioButton* both_;
  QRadioButton* left_;
  QRadioButton* right_;
  QLabel* note_;
  QPushButton* params_;
  QPushButton* select_;
  QPushButton* cancel_;
  QAction* paramsAction_;
  SourceMixerDialog* mixer_;
};

}  // namespace kaz::ui
