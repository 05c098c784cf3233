// Choosing channel 0's sound device: the dialog opens on the channel's
// source, cancelling only re-resolves the device by name (when the list
// arrives), selecting restarts an active channel with the new source and
// saves the settings.
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/channel_source_choice.h"
#include "app/device_resolver.h"
#include "app/empty_memory.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "app/fake_message_box.h"
#include "app/fake_settings_host.h"
#include "app/live_listening.h"
#include "app/settings_store.h"
#include "engine/capture_source.h"
#include "support/temp_dir.h"
#include "ui/channel_source_chooser.h"
#include "ui/device_dialog.h"

namespace kaz::ui {
namespace {

using test::EmptyMemory;
using test::FakeActivitySink;
using test::FakeClock;
using test::FakeMessageBox;
using test::FakeSettingsHost;

// Every start of the capture with the device and channel count it was
// configured for, and every stop.
struct CaptureLog {
  struct Start {
    int device;
    bool stereo;
    // Lets the tests compare whole lists of starts, so that an extra, missing or reordered start
    // fails as well as a wrong value.
    bool operator==(const Start&) const = default;
  };
  std::vector<Start> starts;
  int stops = 0;
};

// Stands in for the sound input. The setters keep the latest device and stereo flag, and Start
// logs both as they are at that moment, so the order of the setters doesn't matter. Start reports
// success and StopNow counts calls even when nothing runs. The log is held by reference and must
// outlive this object.
class RecordingCapture : public ICaptureSource {
 public:
  explicit RecordingCapture(CaptureLog& log) : log_(log) {}
  void SetWaveDevice(int device) override { device_ = device; }
  void SetFrameRate(int) override {}
  void SetStereo(bool stereo) override { stereo_ = stereo; }
  void SetBufferSize(int) override {}
  void SetOnBufferFilled(BufferFilledHandler) override {}
  void SetOnInputLost(InputLostHandler) override {}
  void SetOnInputBack(InputBackHandler) override {}
  bool Start() override {
    log_.starts.push_back({device_, stereo_});
    return true;
  }
  std::string LastError() const override { return {}; }
  void StopNow() override { ++log_.stops; }

 private:
  CaptureLog& log_;
  // No test configures -2 (the default entry is -1), so a start without a device set would stand
  // out in the log.
  int device_ = -2;
  bool stereo_ = false;
};

// One entry of the simulated sound server. Its device number is not stored: it is the entry's
// position in inputs_.
struct Input {
  std::string name;
  std::string sourceName;
};

// Gives an empty text unless exactly one entry is selected, so a missing or multiple selection
// fails a comparison with a real caption.
QString Caption(const QTreeWidget& tree) {
  const QList<QTreeWidgetItem*> items = tree.selectedItems();
  return items.size() == 1 ? items.front()->text(0) : QString();
}

}  // namespace

// Every test gets newly built objects from init. ChooseSoundDevice runs the dialog through a
// callback that waits for the device list and then calls user_, where a test scripts the user's
// actions. The outcome is read in four places: the channel's device and split mode, the capture
// log, the settings model with its observed writes, and the count of panel refreshes.
class ChannelSourceChooserTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test_support::TempDir> dir_;
  FakeActivitySink activity_;
  FakeClock clock_;
  FakeMessageBox messages_;
  FakeSettingsHost host_;
  std::unique_ptr<EmptyMemory> memory_;
  std::unique_ptr<SettingsStore> settings_;
  CaptureLog capture_;
  std::unique_ptr<LiveListening> live_;
  // Read anew at each enumeration, so a test can change the inputs and the next listing will
  // report them.
  std::vector<Input> inputs_;
  std::unique_ptr<DeviceResolver> resolver_;
  std::unique_ptr<ChannelSourceChoice> choice_;
  std::unique_ptr<DeviceDialog> dialog_;
  std::unique_ptr<ChannelSourceChooser> chooser_;
  std::function<int(DeviceDialog&)> user_;  // what the user does in the dialog
  std::vector<std::pair<QString, QVariant>> written_;
  int panelRefreshes_ = 0;

  // The list the dialog asked for has arrived (and been applied).
  bool Listed() { return QTest::qWaitFor([this] { return !dialog_->Listing(); }, 10000); }

  // Returns a copy made under the engine lock, so callers can compare it at leisure without
  // holding the lock.
  DeviceInfo ChannelDevice() {
    std::lock_guard lock(live_->Host().Server().EngineLock());
    return live_->Host().Channel().Device();
  }
  int ChannelSplitMode() {
    std::lock_guard lock(live_->Host().Server().EngineLock());
    return live_->Host().Channel().SplitMode();
  }
  // Returns the first value written under the name. A name that was never written gives an invalid
  // QVariant, whose toInt() is 0, so a check against 0 would not prove a write.
  QVariant Written(const QString& name) const {
    for (const auto& [key, value] : written_) {
      if (key == name) return value;
    }
    return {};
  }
  // A failing QCOMPARE leaves this helper and not the calling test: the failure is recorded, but
  // the caller's next lines still run.
  static void ExpectDevice(const DeviceInfo& device, const std::string& name, int id, int manufacturer) {
    QCOMPARE(device.DeviceName, name);
    QCOMPARE(device.DeviceID, id);
    QCOMPARE(int{device.ManufacturerID}, manufacturer);
  }
  // The user picks the entry in row, the radio button captioned radio and
  // "&Select".
  static std::function<int(DeviceDialog&)> Choose(int row, QString radio) {
    // Captured by value, since the function is stored in user_ and called after Choose has
    // returned. Rows count the default entry as 0, so row 3 is inputs_[2], "Line In".
    return [row, radio](DeviceDialog& dialog) {
      for (QRadioButton* button : dialog.findChildren<QRadioButton*>()) {
        // text() returns the raw caption, so callers must write a visible ampersand doubled, as in
        // "Left && right channel".
        if (button->text() == radio) button->click();
      }
      dialog.DeviceTree().setCurrentItem(dialog.DeviceTree().topLevelItem(row));
      dialog.SelectButton().click();
      return dialog.result();
    };
  }

 private slots:
  void init() {
    dir_ = std::make_unique<test_support::TempDir>("kaz-chooser");
    const QString folder = QString::fromStdString(dir_->Path().string());
    memory_ = std::make_unique<EmptyMemory>(activity_, clock_);
    settings_ = std::make_unique<SettingsStore>(QString::fromStdString(dir_->File("KaZiderOD.conf").string()),
                                                UserFolders{folder, folder, folder, folder}, host_, messages_);
    // Records what is written to the settings, so that tests can tell a changed model from one
    // that was saved, and can prove that nothing was written.
    settings_->SetWriteObserver([this](const QString& name, const QVariant& value) { written_.emplace_back(name, value); });
    capture_ = CaptureLog{};
    live_ = std::make_unique<LiveListening>(LiveListening::Services{activity_, clock_, messages_, *memory_, {}},
                                            std::make_unique<RecordingCapture>(capture_));
    // The server numbers its inputs anew: the stored "USB Microphone" was
    // number 1 at start-up and is number 3 now (the later of two).
    inputs_ = {{"Built-in Audio", "alsa_input.pci"},
               {"USB Microphone", "alsa_input.usb-1"},
               {"Line In", "alsa_input.line"},
               {"USB Microphone", "alsa_input.usb-2"}};
    auto enumerate = [this](DeviceList& devices, std::stop_token) {
      devices.Clear();
      // The default entry has an empty name, number -1 and manufacturer 1, and comes first. It
      // shifts the inputs by one row: number 3 is shown in row 4.
      devices.AddDevice("", -1, 1);
      for (std::size_t i = 0; i < inputs_.size(); ++i) {
        devices.AddDevice(inputs_[i].name, static_cast<std::int32_t>(i), 0, inputs_[i].sourceName);
      }
      return true;
    };
    resolver_ = std::make_unique<DeviceResolver>(enumerate);
    choice_ = std::make_unique<ChannelSourceChoice>(
        ChannelSourceChoice::Services{*live_, *settings_, messages_, *resolver_});
    dialog_ = std::make_unique<DeviceDialog>(*resolver_, SourceMixerDialog::PulseMixers(), messages_);
    QVERIFY(Listed());
    SettingsModel& model = settings_->Model();
    model.channelDevice = QStringLiteral("USB Microphone");
    model.channelMode = SettingsModel::ChannelMode::Mono;
    // The channel begins with the outdated number 1, so a later resolve by name shows up as a
    // change from 1 to 3.
    live_->ConfigureChannel("Channel01", 0, DeviceInfo{"USB Microphone", 1, 0, "alsa_input.usb-1"});
    // Drops whatever the setup itself has written, so that the tests see the chooser's writes
    // alone.
    written_.clear();
    panelRefreshes_ = 0;
    // Unless a test scripts something else, the user cancels without touching the dialog.
    user_ = [](DeviceDialog&) { return int(QDialog::Rejected); };
    // The last callback takes the place of running the dialog modally. It looks up user_ at the
    // time of the call, so tests can replace it after init.
    chooser_ = std::make_unique<ChannelSourceChooser>(ChannelSourceChooser::Services{
        *dialog_, *choice_, *settings_, [this] { ++panelRefreshes_; }, [this](DeviceDialog& dialog) {
          // The user sees the list once it has arrived.
          if (!Listed()) return int(QDialog::Rejected);
          return user_(dialog);
        }});
  }
  void cleanup() {
    // Taken down in the reverse order of init, because the later objects were given references to
    // the earlier ones: the chooser uses the dialog, the choice and the settings.
    chooser_.reset();
    dialog_.reset();
    choice_.reset();
    resolver_.reset();
    live_.reset();
    settings_.reset();
    memory_.reset();
    dir_.reset();
    // The message box is a plain member that lives through all tests, so its texts must be cleared
    // here; the capture log and the observed writes are reset in init.
    messages_.shown.clear();
  }

  void opensOnTheChannelsDeviceAndSplitMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("radio");
    QTest::newRow("whole input") << 0 << QStringLiteral("Left && right channel");
    QTest::newRow("left half") << 1 << QStringLiteral("Left channel");
    QTest::newRow("right half") << 2 << QStringLiteral("Right channel");
  }
  void opensOnTheChannelsDeviceAndSplitMode() {
    QFETCH(int, mode);
    QFETCH(QString, radio);
    // The row's number is used directly as the enum value: 0 is the whole input, 1 the left half
    // and 2 the right half, the same numbers as the split modes.
    settings_->Model().channelMode = static_cast<SettingsModel::ChannelMode>(mode);
    QString checked;
    // Stays -2 if the user's script never ran, which differs from -1 for no single selection.
    int selectedRow = -2;
    user_ = [&](DeviceDialog& dialog) {
      for (QRadioButton* button : dialog.findChildren<QRadioButton*>()) {
        if (button->isChecked()) checked = button->text();
      }
      const QList<QTreeWidgetItem*> items = dialog.DeviceTree().selectedItems();
      selectedRow = items.size() == 1 ? dialog.DeviceTree().indexOfTopLevelItem(items.front()) : -1;
      return int(QDialog::Rejected);
    };
    chooser_->ChooseSoundDevice();
    QCOMPARE(checked, radio);
    QCOMPARE(selectedRow, 4);  // the later "USB Microphone"
  }

  void cancelReResolvesTheDeviceWithoutRestartingTheChannel() {
    live_->SetChannelActive(true);
    // The channel starts with the stored number 1, before any resolve, and in mono because it uses
    // the whole input.
    QCOMPARE(capture_.starts, (std::vector<CaptureLog::Start>{{1, false}}));
    // The user changes everything, then cancels.
    user_ = [](DeviceDialog& dialog) {
      dialog.LeftChannelRadio().click();
      dialog.DeviceTree().setCurrentItem(dialog.DeviceTree().topLevelItem(3));
      dialog.CancelButton().click();
      return dialog.result();
    };
    chooser_->ChooseSoundDevice();
    // The new number is applied when the list arrives, not when the dialog closes, so the device
    // can't be checked before this wait.
    QVERIFY(Listed());
    ExpectDevice(ChannelDevice(), "USB Microphone", 3, 0);
    QCOMPARE(ChannelSplitMode(), 0);
    QVERIFY(live_->ChannelActive());
    QCOMPARE(capture_.starts.size(), size_t{1});
    QCOMPARE(capture_.stops, 0);
    QCOMPARE(settings_->Model().channelDevice, QStringLiteral("USB Microphone"));
    QCOMPARE(settings_->Model().channelMode, SettingsModel::ChannelMode::Mono);
    QVERIFY(written_.empty());
    QCOMPARE(panelRefreshes_, 0);
    // The list was enumerated again and shows the default entry selected.
    QCOMPARE(Caption(dialog_->DeviceTree()), QStringLiteral("Default input device"));
    // The record takes effect at the next start.
    live_->SetChannelActive(false);
    live_->SetChannelActive(true);
    QCOMPARE(capture_.starts.back(), (CaptureLog::Start{3, false}));
  }

  void aMissingDeviceKeepsItsRecord() {
    // The higher index goes first; erasing entry 1 first would move the other microphone from 3 to
    // 2.
    inputs_.erase(inputs_.begin() + 3);
    inputs_.erase(inputs_.begin() + 1);
    chooser_->ChooseSoundDevice();
    QVERIFY(Listed());
    // With no input of that name left, the record stays whole. Number 1 now belongs to "Line In",
    // but the number alone must not turn the channel's device into that one.
    ExpectDevice(ChannelDevice(), "USB Microphone", 1, 0);
  }

  void selectingRestartsAnActiveChannelWithTheNewSource() {
    live_->SetChannelActive(true);
    user_ = Choose(3, QStringLiteral("Right channel"));  // "Line In"
    chooser_->ChooseSoundDevice();
    QVERIFY(live_->ChannelActive());
    QCOMPARE(capture_.stops, 1);
    // "Line In" is number 2, and listening to one half needs a stereo capture, so the second start
    // is {2, true} where the first was {1, false}.
    QCOMPARE(capture_.starts, (std::vector<CaptureLog::Start>{{1, false}, {2, true}}));
    QVERIFY(Listed());
    ExpectDevice(ChannelDevice(), "Line In", 2, 0);
    QCOMPARE(ChannelSplitMode(), 2);
    QCOMPARE(settings_->Model().channelDevice, QStringLiteral("Line In"));
    QCOMPARE(settings_->Model().channelMode, SettingsModel::ChannelMode::RightHalf);
    // The model checks above show the choice in memory; these show that it also reached the
    // settings store.
    QCOMPARE(Written(QStringLiteral("ChannelDevice0")).toString(), QStringLiteral("Line In"));
    QCOMPARE(Written(QStringLiteral("ChannelMode0")).toInt(), 2);
    QCOMPARE(panelRefreshes_, 1);
    QVERIFY(messages_.shown.empty());
  }

  void selectingLeavesAnInactiveChannelOff() {
    user_ = Choose(0, QStringLiteral("Left channel"));  // the default entry
    chooser_->ChooseSoundDevice();
    QVERIFY(!live_->ChannelActive());
    QVERIFY(capture_.starts.empty());
    // Choosing the default entry replaces the stored microphone with an empty name and number -1,
    // even though the channel is off.
    ExpectDevice(ChannelDevice(), "", -1, 1);
    QCOMPARE(ChannelSplitMode(), 1);
    QCOMPARE(settings_->Model().channelDevice, QString());
    QCOMPARE(settings_->Model().channelMode, SettingsModel::ChannelMode::LeftHalf);
    QCOMPARE(Written(QStringLiteral("ChannelMode0")).toInt(), 1);
    QCOMPARE(panelRefreshes_, 1);
    // The next start uses it: stereo for a half.
    live_->SetChannelActive(true);
    QCOMPARE(capture_.starts, (std::vector<CaptureLog::Start>{{-1, true}}));
  }

  void aSettingsFailureIsShown() {
    // This text is no number, so saving the settings fails with a message. It is set in the model
    // beforehand because the save covers more than the device just chosen.
    settings_->Model().idleTimeoutText = QStringLiteral("soon");
    user_ = Choose(3, QStringLiteral("Left && right channel"));
    chooser_->ChooseSoundDevice();
    // The channel has its new source; only saving failed.
    ExpectDevice(ChannelDevice(), "Line In", 2, 0);
    QCOMPARE(messages_.shown.size(), size_t{1});
    // The panel is refreshed despite the failed save, since the channel's source did change.
    QCOMPARE(panelRefreshes_, 1);
  }

  void theDialogRunsModallyByDefault() {
    // Both callbacks are left empty: the chooser then has to run the dialog itself, and to do
    // without a panel refresh.
    ChannelSourceChooser chooser(ChannelSourceChooser::Services{*dialog_, *choice_, *settings_, {}, {}});
    // ChooseSoundDevice blocks until the dialog closes, so the user's part is queued beforehand
    // and runs inside the dialog's own event loop. The click on Select ends that loop and lets the
    // call return.
    QTimer::singleShot(0, dialog_.get(), [this] {
      QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == dialog_.get(), 10000);
      QVERIFY(Listed());
      dialog_->DeviceTree().setCurrentItem(dialog_->DeviceTree().topLevelItem(3));
      dialog_->SelectButton().click();
    });
    chooser.ChooseSoundDevice();
    ExpectDevice(ChannelDevice(), "Line In", 2, 0);
    QCOMPARE(settings_->Model().channelDevice, QStringLiteral("Line In"));
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::ChannelSourceChooserTest)
#include "channel_source_chooser_test.moc"
