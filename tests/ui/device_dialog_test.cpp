// The device dialog on a fixed list of inputs: captions, which entry is
// selected, "Set &parameters..." and its message, F5, "&Select" and the
// radio buttons.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "app/device_resolver.h"
#include "app/fake_message_box.h"
#include "support/silent_sound_server.h"
#include "ui/device_dialog.h"
#include "ui/fake_source_mixer.h"

namespace kaz::ui {
namespace {

using test::FakeMessageBox;
using test::FakeMixerState;
using test::FakeSourceMixer;

// Drives DeviceDialog with a list of inputs held in memory. NewDialog builds a DeviceResolver on
// FakeInputs, whose enumerator reads the inputs afresh at each listing, and a dialog whose mixer
// opener records the source names it is asked for. A listing ends some time after it was asked
// for, so tests wait for Listing() to turn false before they read the finished tree. A change to
// inputs_ shows only after the next listing, which Fill or F5 starts.
struct Input {
  std::string name;
  std::string sourceName;
  std::uint16_t manufacturer = 0;
};

// What the "server" offers at the next enumeration; the default entry comes
// first as DeviceList puts it.
struct FakeInputs {
  std::vector<Input> inputs;
  // A plain counter without a lock, so tests read it only while no listing is running.
  int enumerations = 0;

  // The returned function keeps a pointer to this object, so the object must outlive the resolver
  // that calls it. The inputs are read at the time of the call, which lets a test add or remove
  // one between two listings. The stop token is ignored and the listing always reports success.
  DeviceResolver::Enumerator Enumerator() {
    return [this](DeviceList& devices, std::stop_token) {
      ++enumerations;
      devices.Clear();
      // The default entry has no name and the ID -1. Because it comes first, an input's row is its
      // ID plus one: the input at index 3 gets ID 3 and shows in row 4.
      devices.AddDevice("", -1, 1);
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        devices.AddDevice(inputs[i].name, static_cast<std::int32_t>(i), inputs[i].manufacturer, inputs[i].sourceName);
      }
      return true;
    };
  }
};

QStringList Captions(const QTreeWidget& tree) {
  QStringList captions;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) captions << tree.topLevelItem(i)->text(0);
  return captions;
}

// The row of the one selected item; -1 without a selection.
int SelectedRow(const QTreeWidget& tree) {
  const QList<QTreeWidgetItem*> items = tree.selectedItems();
  // The selection is asked for, not the current item, because an item can be current without being
  // selected.
  if (items.size() != 1) return -1;
  return tree.indexOfTopLevelItem(items.front());
}

// A double click as the user makes it: a click, then the second press that
// the system reports as a double click.
void DoubleClick(QTreeWidget& tree, int row) {
  // The rectangle is in the viewport's coordinates, so the clicks go to the viewport and not to
  // the tree itself.
  const QPoint centre = tree.visualItemRect(tree.topLevelItem(row)).center();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, centre);
}

}  // namespace

class DeviceDialogTest : public QObject {
  Q_OBJECT

 private:
  // The order of these members matters: they are destroyed from the last to the first, so the
  // dialog goes before the resolver, and the resolver before the inputs its enumerator points to.
  FakeInputs inputs_;
  FakeMessageBox messages_;
  std::shared_ptr<FakeMixerState> mixer_;
  // The opener reads this when it is called, so it takes effect for a dialog that already exists.
  bool mixerFails_ = false;
  std::unique_ptr<DeviceResolver> resolver_;
  std::unique_ptr<DeviceDialog> dialog_;

  // Asks for the list and lets the window thread turn until it is shown.
  static void Fill(DeviceDialog& dialog, const std::string& name) {
    dialog.FillDeviceTree(name);
    // On a timeout the macro marks the test as failed but returns from Fill only; the caller goes
    // on with its next line.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Listing(), 10000);
  }

  // Returns after the listing that the dialog starts when it is made. Call it once in a test: a
  // second call would replace the resolver while the earlier dialog still exists. The reference is
  // good until cleanup.
  DeviceDialog& NewDialog() {
    mixer_ = std::make_shared<FakeMixerState>();
    mixer_->controls.Description = "USB Microphone";
    mixer_->controls.ChannelNames = {"Mono"};
    mixer_->controls.Volumes = {1000};
    mixer_->controls.VolumeScale = FaderScale{0, 65536, 0};
    auto opener = [this](const std::string& sourceName) -> std::unique_ptr<ISourceMixer> {
      // Recorded before the throw, so a test can see which source was asked for even when no mixer
      // opens.
      mixer_->openedSources.push_back(sourceName);
      if (mixerFails_) throw PulseError("The sound input \"" + sourceName + "\" is not available: No such entity");
      return std::make_unique<FakeSourceMixer>(mixer_);
    };
    resolver_ = std::make_unique<DeviceResolver>(inputs_.Enumerator());
    dialog_ = std::make_unique<DeviceDialog>(*resolver_, opener, messages_);
    // The QTRY macros return without a value, which a function returning a reference cannot do, so
    // a timeout here ends the whole run.
    if (!QTest::qWaitFor([this] { return !dialog_->Listing(); }, 10000)) qFatal("the list did not arrive");
    return *dialog_;
  }

  void ShowActive(DeviceDialog& dialog) {
    dialog.show();
    // A widget gets the keyboard focus only once its window is active, and hasFocus in the tests
    // depends on that.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
  }

 private slots:
  void init() {
    inputs_ = FakeInputs{};
    // Two inputs have the same name and differ in their source name, which is how a test can tell
    // which of them was used. The list is set again before each slot and each data row, so no test
    // sees another's changes.
    inputs_.inputs = {{"Built-in Audio Analog Stereo", "alsa_input.pci", 0},
                      {"USB Microphone", "alsa_input.usb-1", 0},
                      {"Monitor of Built-in Audio", "alsa_output.pci.monitor", 0},
                      {"USB Microphone", "alsa_input.usb-2", 0}};
    mixerFails_ = false;
    messages_.shown.clear();
  }
  void cleanup() {
    dialog_.reset();
    resolver_.reset();
  }

  void layoutAndTexts() {
    DeviceDialog& dialog = NewDialog();
    QCOMPARE(inputs_.enumerations, 1);  // made with its list
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Change sound device"));
    auto* group = qobject_cast<QGroupBox*>(dialog.DeviceTree().parentWidget());
    QVERIFY(group != nullptr);
    QCOMPARE(group->title(), QStringLiteral("Available sound devices"));
    QVERIFY(!dialog.DeviceTree().rootIsDecorated());
    QCOMPARE(dialog.DeviceTree().editTriggers(), QAbstractItemView::NoEditTriggers);
    // In a button's text a doubled ampersand shows as one, and a single one marks the shortcut
    // key.
    QCOMPARE(dialog.BothChannelsRadio().text(), QStringLiteral("Left && right channel"));
    QCOMPARE(dialog.LeftChannelRadio().text(), QStringLiteral("Left channel"));
    QCOMPARE(dialog.RightChannelRadio().text(), QStringLiteral("Right channel"));
    QVERIFY(dialog.BothChannelsRadio().isChecked());
    QCOMPARE(dialog.NoteLabel().text(),
             QStringLiteral("Note: Your soundcard or soundcard driver might not separate the right and left channels\n"
                            "perfectly from each other. In that case, you should not split a stereo channel into two\n"
                            "different channels using the option above."));
    QCOMPARE(dialog.ParamsButton().text(), QStringLiteral("Set &parameters..."));
    QCOMPARE(dialog.ParamsAction().text(), QStringLiteral("&Set parameters..."));
    QCOMPARE(dialog.SelectButton().text(), QStringLiteral("&Select"));
    QVERIFY(dialog.SelectButton().isDefault());
    QCOMPARE(dialog.CancelButton().text(), QStringLiteral("&Cancel"));
  }

  void listsTheDefaultEntryFirstByItsCaption() {
    DeviceDialog& dialog = NewDialog();
    Fill(dialog, "Monitor of Built-in Audio");
    QCOMPARE(Captions(dialog.DeviceTree()),
             (QStringList{"Default input device", "Built-in Audio Analog Stereo", "USB Microphone",
                          "Monitor of Built-in Audio", "USB Microphone"}));
    // The default entry takes row 0, so the third input is in row 3.
    QCOMPARE(SelectedRow(dialog.DeviceTree()), 3);
    // Every device shows the same icon.
    const QIcon first = dialog.DeviceTree().topLevelItem(0)->icon(0);
    QVERIFY(!first.isNull());
    // Icons cannot be compared with ==; equal cache keys stand for the same icon.
    QCOMPARE(dialog.DeviceTree().topLevelItem(1)->icon(0).cacheKey(), first.cacheKey());
  }

  void theSpecialManufacturerShowsTheSecondIcon() {
    // Added before NewDialog so that the first listing has it already. As the fifth input it shows
    // in row 5.
    inputs_.inputs.push_back({"Studio Card", "alsa_input.studio", DeviceDialog::kSpecialManufacturer});
    DeviceDialog& dialog = NewDialog();
    Fill(dialog, "");
    const QTreeWidget& tree = dialog.DeviceTree();
    QVERIFY(!tree.topLevelItem(5)->icon(0).isNull());
    QVERIFY(tree.topLevelItem(5)->icon(0).cacheKey() != tree.topLevelItem(1)->icon(0).cacheKey());
  }

  void onlyTheDefaultEntryLeavesNothingToSetUp() {
    inputs_.inputs.clear();
    DeviceDialog& dialog = NewDialog();
    Fill(dialog, "");
    ShowActive(dialog);
    QCOMPARE(Captions(dialog.DeviceTree()), QStringList{"Default input device"});
    QCOMPARE(SelectedRow(dialog.DeviceTree()), 0);
    QVERIFY(dialog.DeviceTree().hasFocus());
    QVERIFY(!dialog.ParamsButton().isEnabled());
    dialog.PopMenuPopup();
    QVERIFY(!dialog.ParamsAction().isEnabled());
    // Called directly because a disabled button ignores clicks: this way the method itself has to
    // refuse the default entry. The double click below is a third way in that must end the same.
    dialog.SetParamsClick();
    DoubleClick(dialog.DeviceTree(), 0);
    QVERIFY(mixer_->openedSources.empty());
    QVERIFY(messages_.shown.empty());
    dialog.reject();
  }

  void ofTwoEqualNamesTheLaterIsSelected() {
    DeviceDialog& dialog = NewDialog();
    Fill(dialog, "USB Microphone");
    // Both USB inputs fit the name. The first is in row 2 with ID 1, the second in row 4 with ID
    // 3, so the ID checked below confirms which one was taken.
    QCOMPARE(SelectedRow(dialog.DeviceTree()), 4);
    ShowActive(dialog);
    QVERIFY(dialog.ParamsButton().isEnabled());
    QCOMPARE(dialog.RememberedName(), std::string("USB Microphone"));
    dialog.Select();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedDevice().DeviceName, std::string("USB Microphone"));
    QCOMPARE(dialog.SelectedDevice().DeviceID, 3);
    QCOMPARE(dialog.SelectedDevice().ManufacturerID, std::uint16_t{0});
  }

  void selectionDecidesAboutSetParameters() {
    DeviceDialog& dialog = NewDialog();
    Fill(dialog, "Built-in Audio Analog Stereo");
    ShowActive(dialog);
    QVERIFY(dialog.ParamsButton().isEnabled());
    dialog.DeviceTree().setCurrentItem(dialog.DeviceTree().topLevelItem(0));
    QVERIFY(!dialog.ParamsButton().isEnabled());
    // The button is checked right after the selection changes, the menu's action only after
    // PopMenuPopup.
    dialog.PopMenuPopup();
    QVERIFY(!dialog.ParamsAction().isEnabled());
    dialog.DeviceTree().setCurrentItem(dialog.DeviceTree().topLevelItem(2));
    QVERIFY(dialog.ParamsButton().isEnabled());
    dialog.PopMenuPopup();
    QVERIFY(dialog.ParamsAction().isEnabled());
    dialog.reject();
  }

  void f5AfterTheDeviceVanishedSelectsNothing() {
    DeviceDialog& dialog = NewDialog();
    Fill(dialog, "Monitor of Built-in Audio");
    ShowActive(dialog);
    QCOMPARE(dialog.RememberedName(), std::string("Monitor of Built-in Audio"));
    // A device plugged in comes back after F5, selected again.
    inputs_.inputs.push_back({"Headset", "bluez_source.headset", 0});
    QTest::keyClick(&dialog.DeviceTree(), Qt::Key_F5);
    // This wait counts on the key press having started the listing before it returns; otherwise it
    // would end at once with the old list.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Listing(), 10000);
    QCOMPARE(dialog.DeviceTree().topLevelItemCount(), 6);
    // The headset was added at the end, so the selected input keeps its row.
    QCOMPARE(SelectedRow(dialog.DeviceTree()), 3);

    // The selected device is unplugged.
    inputs_.inputs.erase(inputs_.inputs.begin() + 2);
    const int before = inputs_.enumerations;
    QTest::keyClick(&dialog.DeviceTree(), Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Listing(), 10000);
    QCOMPARE(inputs_.enumerations, before + 1);
    QCOMPARE(Captions(dialog.DeviceTree()),
             (QStringList{"Default input device", "Built-in Audio Analog Stereo", "USB Microphone", "USB Microphone",
                          "Headset"}));
    // The remembered name is no longer in the list, and no neighbouring row is selected in its
    // place.
    QCOMPARE(SelectedRow(dialog.DeviceTree()), -1);
    // "&Select" does nothing until an item is chosen.
    dialog.SelectButton().click();
    QVERIFY(dialog.isVisible());
    // 0 is also the result before a dialog is closed, so only together with the visible window
    // does it show that nothing happened.
    QCOMPARE(dialog.result(), 0);
    dialog.DeviceTree().setCurrentItem(dialog.DeviceTree().topLevelItem(4));
    dialog.SelectButton().click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedDevice().DeviceName, std::string("Headset"));
    // IDs are given anew at each listing. The headset was fifth with ID 4 until the monitor before
    // it went away; now it is fourth with ID 3, in row 4.
    QCOMPARE(dialog.SelectedDevice().DeviceID, 3);
  }

  // A sound server that accepts the connection and never answers: the list
  // is asked for, and the window thread turns on meanwhile.
  void aHungServerDoesNotHoldTheWindowThread() {
    // Declared first so that it is still there when the dialog and the resolver are destroyed.
    test_support::SilentSoundServer server;
    DeviceResolver resolver;  // the sound server's inputs
    DeviceDialog dialog(resolver, SourceMixerDialog::PulseMixers(), messages_);
    QVERIFY(dialog.Listing());
    // The question is at the server, which keeps silent.
    QTRY_VERIFY_WITH_TIMEOUT(server.Connections() >= 1, 10000);
    bool fired = false;
    // A timer of zero fires only when the event loop turns. If it fires while the list is still
    // outstanding, the window thread was not held.
    QTimer::singleShot(0, &dialog, [&fired] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, 10000);
    QVERIFY2(dialog.Listing(), "the list was asked for on the window thread");
    QCOMPARE(Captions(dialog.DeviceTree()), QStringList{"Default input device"});
    // The server's silence ends in the default entry alone.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Listing(), 20000);
    // This wait is longer than the others because the listing has to give up by itself before it
    // can end.
    QCOMPARE(Captions(dialog.DeviceTree()), QStringList{"Default input device"});
  }

  void cancelClosesWithoutSelecting() {
    DeviceDialog& dialog = NewDialog();
    Fill(dialog, "USB Microphone");
    ShowActive(dialog);
    dialog.CancelButton().click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // FakeInputs gives the default entry this ID and an empty name too, so a caller has to go by
    // the result to learn of a cancel.
    QCOMPARE(dialog.SelectedDevice().DeviceID, -1);
    QCOMPARE(dialog.SelectedDevice().DeviceName, std::string());
  }

  void radioButtonsFollowTheSplitMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("checked");
    QTest::newRow("whole input") << 0 << QStringLiteral("Left && right channel");
    QTest::newRow("left half") << 1 << QStringLiteral("Left channel");
    QTest::newRow("right half") << 2 << QStringLiteral("Right channel");
  }
  void radioButtonsFollowTheSplitMode() {
    QFETCH(int, mode);
    QFETCH(QString, checked);
    DeviceDialog& dialog = NewDialog();
    // From another mode to this one.
    dialog.SetSplitMode((mode + 1) % 3);
    // The step before goes to a different mode: 0 to 1, 1 to 2, 2 to 0. Without it the row for
    // mode 0 would prove nothing, because a new dialog shows that mode anyway.
    dialog.SetSplitMode(mode);
    int checkedCount = 0;
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
      if (!radio->isChecked()) continue;
      ++checkedCount;
      QCOMPARE(radio->text(), checked);
    }
    // Without a checked button the loop would compare nothing and pass, so the count is needed as
    // well.
    QCOMPARE(checkedCount, 1);
    QCOMPARE(dialog.SplitMode(), mode);
    // And back from a click.
    dialog.SetSplitMode((mode + 1) % 3);
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
      if (radio->text() == checked) radio->click();
    }
    QCOMPARE(dialog.SplitMode(), mode);
  }

  void setParametersShowsTheMixerOfTheSelectedInput() {
    DeviceDialog& dialog = NewDialog();
    Fill(dialog, "USB Microphone");
    ShowActive(dialog);
    // The mixer dialog is modal: close it once it shows.
    QTimer::singleShot(0, &dialog, [&dialog] {
      QTRY_VERIFY_WITH_TIMEOUT(dialog.MixerDialog().isVisible() && dialog.MixerDialog().MixerOpen(), 10000);
      QCOMPARE(dialog.MixerDialog().windowTitle(), QStringLiteral("USB Microphone - Set parameters"));
      dialog.MixerDialog().OkButton().click();
    });
    // This returns only after the mixer dialog has closed: being modal, it runs its own event loop
    // inside the click, and the timer fires there. The timer therefore has to be set first.
    dialog.ParamsButton().click();
    // The name alone would fit two inputs; the source name shows that the mixer of the selected,
    // later one was opened.
    QCOMPARE(mixer_->openedSources, std::vector<std::string>{"alsa_input.usb-2"});
    // The mixer closes on its own thread after the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!mixer_->open, 10000);
    QVERIFY(messages_.shown.empty());
    QVERIFY(dialog.isVisible());
    dialog.reject();
  }

  void anInputWithoutMixerSaysSo_data() {
    QTest::addColumn<int>("how");  // 0 button, 1 pop-up item, 2 double click
    QTest::newRow("button") << 0;
    QTest::newRow("pop-up item") << 1;
    QTest::newRow("double click") << 2;
  }
  void anInputWithoutMixerSaysSo() {
    QFETCH(int, how);
    mixerFails_ = true;
    DeviceDialog& dialog = NewDialog();
    Fill(dialog, "Built-in Audio Analog Stereo");
    ShowActive(dialog);
    QTreeWidget& tree = dialog.DeviceTree();
    if (how == 0) dialog.ParamsButton().click();
    if (how == 1) dialog.ParamsAction().trigger();
    if (how == 2) DoubleClick(tree, 1);
    // One entry in all three cases: a double click, although it begins with a single click, asks
    // for the mixer once.
    QCOMPARE(mixer_->openedSources, std::vector<std::string>{"alsa_input.pci"});
    // The message is a fixed text that ends in a blank, and nothing of the thrown error's text
    // appears in it.
    QCOMPARE(messages_.shown, std::vector<std::string>{"There is no mixer available for this device. "});
    // The device dialog stays open.
    QVERIFY(dialog.isVisible());
    dialog.reject();
  }
};

}  // namespace kaz::ui

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(kaz::ui::DeviceDialogTest)
#include "device_dialog_test.moc"
