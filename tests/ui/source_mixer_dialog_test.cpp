// The mixer dialog: the page it builds from what the mixer reports, writes
// at once, changes from elsewhere shown without writing back, locked
// sliders, failures, and the same against a private sound server.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/fake_message_box.h"
#include "audio/pulse_source_mixer.h"
#include "support/pulse_server.h"
#include "support/silent_sound_server.h"
#include "ui/fake_source_mixer.h"
#include "ui/source_mixer_dialog.h"

namespace kaz::ui {
namespace {

using test::FakeMessageBox;
using test::FakeMixerState;
using test::FakeSourceMixer;
using test_support::PulseServer;

// A stereo microphone with three inputs, at full and half volume.
SourceMixerState UsbMicrophone() {
  SourceMixerState s;
  s.Description = "USB Microphone";
  s.ChannelNames = {"Front Left", "Front Right"};
  s.Volumes = {65536, 32768};
  // The third value is the number of slider positions. With 0 there is one for each volume unit,
  // here 65537 of them; later tests use 32 and 101 to get coarser sliders.
  s.VolumeScale = FaderScale{0, 65536, 0};
  s.Muted = false;
  s.Ports = {{"analog-input-mic", "Microphone"},
             {"analog-input-linein", "Line In"},
             {"analog-input-internal", "Internal"}};
  // The middle port, index 1: a box that merely showed its first entry would be noticed, and
  // choosing index 0 or 2 is a real change.
  s.ActivePort = "analog-input-linein";
  return s;
}

SourceMixerDialog::MixerOpener FakeOpener(const std::shared_ptr<FakeMixerState>& state) {
  return [state](const std::string& sourceName) -> std::unique_ptr<ISourceMixer> {
    // The name is recorded at each opening, so tests can check both which source was asked for and
    // how often.
    state->openedSources.push_back(sourceName);
    // Each opening makes a new mixer on the same state. The lambda holds its own shared pointer,
    // so the state lives as long as the dialog keeps the opener.
    return std::make_unique<FakeSourceMixer>(state);
  };
}

// The label above a control (its buddy).
QLabel* LabelOf(const QDialog& dialog, const QWidget* control) {
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->buddy() == control) return label;
  }
  return nullptr;
}

// The raw volumes that pactl reports for a source, one per channel.
std::vector<long> ToolVolumes(const PulseServer& server, const std::string& source) {
  std::string output;
  // pactl is a client of its own, so the answer shows what the server holds and not what the
  // dialog believes. If the tool fails, the empty result matches no expected volumes.
  if (server.RunTool({"pactl", "get-source-volume", source}, &output) != 0) return {};
  std::vector<long> volumes;
  // From "front-left: 32768 /  50%" this takes 32768. The slash after the number keeps other
  // figures in the output from matching.
  const std::regex channel(R"([a-z0-9-]+: (\d+) /)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), channel); it != std::sregex_iterator(); ++it) {
    volumes.push_back(std::stol((*it)[1]));
  }
  return volumes;
}

bool ToolMuted(const PulseServer& server, const std::string& source) {
  std::string output;
  server.RunTool({"pactl", "get-source-mute", source}, &output);
  return output.find("yes") != std::string::npos;
}

// Holds writes back until opened, as a server that takes its time does
// (at most 20 s, so that a test cannot hang).
class WriteGate {
 public:
  void Pass() {
    // The wait gives the mutex up while it sleeps; otherwise Open() and Waiting() could not get in
    // from the window thread.
    std::unique_lock lock(mutex_);
    waiting_ = true;
    // The predicate covers spurious wake-ups and a gate that is already open, in which case the
    // call goes straight through. After 20 s the write goes on even with the gate closed.
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    waiting_ = false;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    // The gate stays open from here on, so later writes are not held.
    open_ = true;
    changed_.notify_all();
  }
  // Polled from the window thread to learn that a write has arrived and is being held.
  bool Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool waiting_ = false;
};

// Holds back volume writes alone; the rest of the mixer behaves like the plain fake. The base
// class records the write after the gate, so volumeWrites does not grow while the gate is closed.
class GatedMixer : public FakeSourceMixer {
 public:
  GatedMixer(std::shared_ptr<FakeMixerState> state, std::shared_ptr<WriteGate> gate)
      : FakeSourceMixer(std::move(state)), gate_(std::move(gate)) {}
  void SetVolumes(const std::vector<std::int64_t>& volumes) override {
    gate_->Pass();
    FakeSourceMixer::SetVolumes(volumes);
  }

 private:
  std::shared_ptr<WriteGate> gate_;
};

// Reports a change from another thread, as the real mixer does.
void ReportFromMixerThread(const FakeMixerState& state) {
  std::thread reporter([&state] { state.ReportChange(); });
  // After the join the report has been delivered, but the dialog reads and shows the new values
  // later, through its worker and the event loop. Callers therefore poll for the effect.
  reporter.join();
}

}  // namespace

// The dialog lives on the window thread and leaves the mixer to a worker thread, so nothing may be
// checked right after an action. Tests use Settle() as a barrier after their own actions, and poll
// with a time limit for what a report sets off. Most cases run on a fake whose state they hold;
// the server cases at the end use pactl as the second party.
class MixerDialogTest : public QObject {
  Q_OBJECT

 private:
  // Shared with the fake mixer. A test plays the sound hardware by changing controls, and reads
  // the recorded writes to see what the dialog did.
  std::shared_ptr<FakeMixerState> state_;
  // Declared before dialog_, which refers to it, so that it is destroyed after the dialog.
  FakeMessageBox messages_;
  std::unique_ptr<SourceMixerDialog> dialog_;
  // Null when the server could not be started; serverError_ then holds the reason.
  std::unique_ptr<PulseServer> server_;
  std::string serverError_;

  // A dialog on the fake mixer holding controls, initialised and shown.
  SourceMixerDialog& OpenFake(const SourceMixerState& controls) {
    state_ = std::make_shared<FakeMixerState>();
    // The controls must be in place before Initialize(), since the page is built from the first
    // read.
    state_->controls = controls;
    dialog_ = std::make_unique<SourceMixerDialog>(FakeOpener(state_), messages_);
    dialog_->SetSourceName("alsa_input.usb");
    dialog_->Initialize();
    dialog_->show();
    // Opening finishes on another thread, so the event loop has to run until then. A function that
    // returns a reference cannot use QVERIFY, which returns without a value; qFatal ends the run
    // instead.
    if (!QTest::qWaitFor([this] { return dialog_->MixerOpen(); }, 10000)) qFatal("the fake mixer did not open");
    return *dialog_;
  }

  // Waits until the mixer's thread has done every job asked so far.
  static void Settle(SourceMixerDialog& dialog) {
    bool settled = false;
    // Connected before the request goes out, so that the answer cannot be missed.
    const QMetaObject::Connection connection =
        QObject::connect(&dialog.Worker(), &SourceMixerWorker::settled, [&settled] { settled = true; });
    dialog.Worker().Settle();
    // Waiting also runs the window thread's events, which lets results of the finished jobs reach
    // the dialog.
    const bool done = QTest::qWaitFor([&settled] { return settled; }, 10000);
    // The lambda refers to a local variable, so the connection must not outlive this call.
    QObject::disconnect(connection);
    if (!done) qFatal("the mixer's thread did not finish its jobs");
  }
  static void OpenOnServer(SourceMixerDialog& dialog) {
    dialog.Initialize();
    dialog.show();
    if (!QTest::qWaitFor([&dialog] { return dialog.MixerOpen(); }, 20000)) qFatal("the server's mixer did not open");
  }

 private slots:
  void initTestCase() {
    try {
      // A failure is kept and not passed on, so the tests on the fake mixer still run on a machine
      // without a sound server.
      server_ = std::make_unique<PulseServer>();
    } catch (const std::exception& e) {
      serverError_ = e.what();
    }
  }
  void cleanupTestCase() { server_.reset(); }
  void cleanup() {
    // The dialog goes first, while the state its mixer works on is still held here.
    dialog_.reset();
    state_.reset();
    // Tests compare the exact number of messages, so each must start with none.
    messages_.shown.clear();
  }

  // --- On a fake mixer ---------------------------------------------------

  void buildsOnePageFromWhatTheMixerReports() {
    SourceMixerDialog& dialog = OpenFake(UsbMicrophone());
    QCOMPARE(state_->openedSources, std::vector<std::string>{"alsa_input.usb"});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("USB Microphone - Set parameters"));
    QCOMPARE(dialog.Pages().count(), 1);
    QCOMPARE(dialog.Pages().tabText(0), QStringLiteral("USB Microphone"));

    QCOMPARE(dialog.Sliders().size(), 2);
    const QStringList names = {QStringLiteral("Front Left"), QStringLiteral("Front Right")};
    for (int c = 0; c < 2; ++c) {
      const QSlider* slider = dialog.Sliders()[c];
      QCOMPARE(slider->orientation(), Qt::Vertical);
      QCOMPARE(slider->size(), QSize(38, 100));
      QCOMPARE(slider->tickPosition(), QSlider::TicksBothSides);
      // One position per volume unit: 65537 positions, a tick every quarter.
      QCOMPARE(slider->minimum(), 0);
      QCOMPARE(slider->maximum(), 65536);
      // Whole-number division: 65537 / 4 gives 16384.
      QCOMPARE(slider->tickInterval(), 65537 / 4);
      const QLabel* label = LabelOf(dialog, slider);
      QVERIFY(label != nullptr);
      QCOMPARE(label->text(), names[c]);
      // Label and slider may have different parents, so both are mapped to the dialog before their
      // heights are compared. A smaller y is higher up.
      QVERIFY(label->mapTo(&dialog, QPoint(0, 0)).y() < slider->mapTo(&dialog, QPoint(0, 0)).y());
      auto* group = qobject_cast<QGroupBox*>(slider->parentWidget());
      QVERIFY(group != nullptr);
      QCOMPARE(group->title(), QStringLiteral("Master Volume"));
    }
    // The top is the maximum.
    QCOMPARE(dialog.Sliders()[0]->value(), 65536);
    QCOMPARE(dialog.Sliders()[1]->value(), 32768);
    // With one position per unit the slider value and the volume are the same number, so nothing
    // is lost on the way back.
    QCOMPARE(dialog.SliderVolume(*dialog.Sliders()[1]), 32768);

    QVERIFY(dialog.LockBox() != nullptr);
    QCOMPARE(dialog.LockBox()->text(), QStringLiteral("Lock sliders"));
    QVERIFY(!dialog.LockBox()->isChecked());

    QVERIFY(dialog.PortBox() != nullptr);
    QCOMPARE(dialog.PortBox()->count(), 3);
    QCOMPARE(dialog.PortBox()->currentText(), QStringLiteral("Line In"));
    const QLabel* portLabel = LabelOf(dialog, dialog.PortBox());
    QVERIFY(portLabel != nullptr);
    QCOMPARE(portLabel->text(), QStringLiteral("Selected line"));
    QVERIFY(portLabel->font().bold());

    QVERIFY(dialog.MuteBox() != nullptr);
    QCOMPARE(dialog.MuteBox()->text(), QStringLiteral("Mute all"));
    QVERIFY(!dialog.MuteBox()->isChecked());

    QCOMPARE(dialog.focusWidget(), &dialog.OkButton());
    QCOMPARE(dialog.OkButton().text(), QStringLiteral("&Ok"));
    QVERIFY(dialog.width() >= SourceMixerDialog::kMinimumClientWidth);
    // Building writes nothing.
    QCOMPARE(state_->Writes(), 0);
  }

  void oneChannelHasNoLockAndOnePortNoChoice() {
    SourceMixerState mono = UsbMicrophone();
    mono.ChannelNames = {"Mono"};
    mono.Volumes = {1000};
    mono.Ports = {{"analog-input-mic", "Microphone"}};
    mono.ActivePort = "analog-input-mic";
    // Muted from the start, unlike the default microphone, to show that the box takes its first
    // state from the mixer.
    mono.Muted = true;
    SourceMixerDialog& dialog = OpenFake(mono);
    QCOMPARE(dialog.Sliders().size(), 1);
    QVERIFY(dialog.LockBox() == nullptr);
    QVERIFY(dialog.PortBox() == nullptr);
    QVERIFY(dialog.findChildren<QComboBox*>().isEmpty());
    QVERIFY(dialog.MuteBox()->isChecked());
  }

  void sliderMovesWriteAtOnce_data() {
    QTest::addColumn<int>("sliderValue");
    QTest::addColumn<qint64>("written");
    // 32 steps over 0..65535: the slider runs 0..31 with the maximum on top.
    QTest::newRow("top") << 31 << qint64{65535};
    // A step is 65536 / 32 = 2048 units. The top is an exception: 31 * 2048 is 63488, yet the
    // maximum of 65535 is written so that full volume can be reached.
    QTest::newRow("bottom") << 0 << qint64{0};
    // Positions count from the top, slider values from the bottom: value 15 is position 31 - 15 =
    // 16 and writes 15 * 2048 = 30720.
    QTest::newRow("position 16") << 15 << qint64{30720};
    QTest::newRow("one above the bottom") << 1 << qint64{2048};
  }
  void sliderMovesWriteAtOnce() {
    QFETCH(int, sliderValue);
    QFETCH(qint64, written);
    SourceMixerState controls = UsbMicrophone();
    controls.VolumeScale = FaderScale{0, 65535, 32};
    // 2050 lies between the steps 2048 and 4096, so rounding it to a step would show in what is
    // written.
    controls.Volumes = {40000, 2050};
    SourceMixerDialog& dialog = OpenFake(controls);
    QCOMPARE(dialog.Sliders()[0]->maximum(), 31);
    QCOMPARE(dialog.Sliders()[0]->tickInterval(), 8);
    QCOMPARE(dialog.Sliders()[0]->value(), 31 - 12);  // 40000 / 2048 = 19.5: position 12
    // A slider signals only a real change. It stands at 19 here, and none of the rows uses that
    // value.
    dialog.Sliders()[0]->setValue(sliderValue);
    Settle(dialog);
    // One move gives one write; showing the new value must not set off a second.
    QCOMPARE(state_->volumeWrites.size(), size_t{1});
    // The other channel keeps the value it had, even between positions.
    QCOMPARE(state_->volumeWrites[0], (std::vector<std::int64_t>{written, 2050}));
  }

  void muteAndPortWriteAtOnce() {
    SourceMixerDialog& dialog = OpenFake(UsbMicrophone());
    // click() acts as the user does, changing the state and sending the signals.
    dialog.MuteBox()->click();
    Settle(dialog);
    QCOMPARE(state_->muteWrites, std::vector<bool>{true});
    dialog.PortBox()->setCurrentIndex(0);
    Settle(dialog);
    // The port is written by its internal name, while the box shows the description.
    QCOMPARE(state_->portWrites, std::vector<std::string>{"analog-input-mic"});
    QCOMPARE(state_->volumeWrites.size(), size_t{0});
  }

  void changesFromElsewhereUpdateWithoutWritingBack() {
    SourceMixerDialog& dialog = OpenFake(UsbMicrophone());
    // Changed directly in the state, as another program would do it, so these do not count as
    // writes of the dialog.
    state_->controls.Volumes = {16384, 49152};
    state_->controls.Muted = true;
    state_->controls.ActivePort = "analog-input-internal";
    ReportFromMixerThread(*state_);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.Sliders()[0]->value(), 16384, 10000);
    // Compared without another wait: one refresh brings all controls up to date together.
    QCOMPARE(dialog.Sliders()[1]->value(), 49152);
    QVERIFY(dialog.MuteBox()->isChecked());
    QCOMPARE(dialog.PortBox()->currentText(), QStringLiteral("Internal"));
    // Gives a mistaken write time to be asked for; Settle() then makes sure it would have been
    // recorded before the count is read.
    QTest::qWait(50);
    Settle(dialog);
    QCOMPARE(state_->Writes(), 0);
    QVERIFY(messages_.shown.empty());
  }

  void manyReportsBecomeFewReads() {
    OpenFake(UsbMicrophone());
    const int readsBefore = state_->reads;
    // The loop does not return to the event loop, so reports can pile up and be answered together.
    // How many reads result depends on timing, hence the loose limit of fewer than 50.
    for (int i = 0; i < 50; ++i) ReportFromMixerThread(*state_);
    QTRY_VERIFY_WITH_TIMEOUT(state_->reads > readsBefore, 10000);
    QTest::qWait(50);
    QVERIFY(state_->reads - readsBefore < 50);
  }

  void aReportOfItsOwnWriteLeavesTheSliderWhereTheUserPutIt() {
    // 101 positions over 65537 values do not divide evenly: the value that
    // position 50 writes (32444) reads back as position 51.
    SourceMixerState controls = UsbMicrophone();
    controls.VolumeScale = FaderScale{0, 65536, 101};
    SourceMixerDialog& dialog = OpenFake(controls);
    // Position 50 of 0..100 is the middle, so the slider value is 50 as well.
    dialog.Sliders()[0]->setValue(100 - 50);
    Settle(dialog);
    // 50 * 65537 / 101 is 32444.06, cut to 32444.
    QCOMPARE(state_->volumeWrites.back()[0], std::int64_t{32444});
    // On the way back 32444 * 101 / 65537 falls just short of 50 and is cut to 49, which is
    // position 100 - 49 = 51.
    QCOMPARE(FaderPosition(controls.VolumeScale, 32444), std::int64_t{51});
    ReportFromMixerThread(*state_);
    // The first read belongs to the opening, the second to the report.
    QTRY_VERIFY_WITH_TIMEOUT(state_->reads >= 2, 10000);
    QTest::qWait(20);
    Settle(dialog);
    // A refresh that simply applied the value read would have moved the slider to 49 under the
    // user's hand.
    QCOMPARE(dialog.Sliders()[0]->value(), 50);
    QCOMPARE(state_->volumeWrites.size(), size_t{1});
  }

  void lockSlidersMovesAllToTheHighestAndTogether() {
    SourceMixerDialog& dialog = OpenFake(UsbMicrophone());  // 65536 and 32768
    dialog.LockBox()->click();
    Settle(dialog);
    QCOMPARE(dialog.Sliders()[1]->value(), 65536);
    // Locking raises the lower channel to the higher one and writes both in a single call.
    QCOMPARE(state_->volumeWrites, (std::vector<std::vector<std::int64_t>>{{65536, 65536}}));

    // The second slider is moved on purpose, so that the first has to follow it.
    dialog.Sliders()[1]->setValue(1000);
    Settle(dialog);
    QCOMPARE(dialog.Sliders()[0]->value(), 1000);
    QCOMPARE(state_->volumeWrites.back(), (std::vector<std::int64_t>{1000, 1000}));
    // Two writes in all: the follower's movement does not cause one of its own.
    QCOMPARE(state_->volumeWrites.size(), size_t{2});

    // Unlocked, the sliders move alone again.
    dialog.LockBox()->click();
    dialog.Sliders()[0]->setValue(3000);
    Settle(dialog);
    QCOMPARE(dialog.Sliders()[1]->value(), 1000);
    QCOMPARE(state_->volumeWrites.back(), (std::vector<std::int64_t>{3000, 1000}));
  }

  void lockedSlidersThatDriftApartAreLockedAgain() {
    SourceMixerDialog& dialog = OpenFake(UsbMicrophone());
    dialog.LockBox()->click();
    Settle(dialog);
    // Locking has already written once, so the count is taken here and compared relative to this.
    const size_t writes = state_->volumeWrites.size();
    // An outside change pulls the channels apart. The higher value, 7000, wins for both, as it
    // does when the lock is first set.
    state_->controls.Volumes = {5000, 7000};
    ReportFromMixerThread(*state_);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.Sliders()[0]->value(), 7000, 10000);
    QCOMPARE(dialog.Sliders()[1]->value(), 7000);
    Settle(dialog);
    // With the lock on, a report does lead to a write, since the server still holds 5000 for the
    // first channel. It must be exactly one, or write and report could go round in circles.
    QCOMPARE(state_->volumeWrites.size(), writes + 1);
    QCOMPARE(state_->volumeWrites.back(), (std::vector<std::int64_t>{7000, 7000}));
  }

  void failedWritesSayWhy_data() {
    QTest::addColumn<int>("control");  // 0 slider, 1 mute, 2 port
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused volume") << 0 << true << QStringLiteral("Value for \"Master Volume\" could not be set.");
    QTest::newRow("refused mute") << 1 << true << QStringLiteral("Value for \"Mute all\" could not be set.");
    QTest::newRow("refused port") << 2 << true << QStringLiteral("Value for \"Selected line\" could not be set.");
    // A refusal names the control concerned; any other failure gives the general message,
    // whichever control was used.
    QTest::newRow("lost volume") << 0 << false << QStringLiteral("An error occured while querying the mixer.");
    QTest::newRow("lost mute") << 1 << false << QStringLiteral("An error occured while querying the mixer.");
  }
  void failedWritesSayWhy() {
    QFETCH(int, control);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    SourceMixerDialog& dialog = OpenFake(UsbMicrophone());
    // Exactly one of the two flags is set: either the write is refused, or it fails altogether.
    state_->refuseWrites = refused;
    state_->failWrites = !refused;
    // Each action differs from the current state (volume 65536, not muted, port index 1);
    // otherwise no signal and no write would follow.
    if (control == 0) dialog.Sliders()[0]->setValue(100);
    if (control == 1) dialog.MuteBox()->click();
    if (control == 2) dialog.PortBox()->setCurrentIndex(2);
    Settle(dialog);
    // Polled because the message is shown on the window thread, possibly after the worker has
    // finished.
    QTRY_COMPARE_WITH_TIMEOUT(messages_.shown.size(), size_t{1}, 10000);
    QCOMPARE(messages_.shown, std::vector<std::string>{message.toStdString()});
  }

  void aFailingRefreshSaysSo() {
    OpenFake(UsbMicrophone());
    // Set after the opening, so the first read succeeds and the refresh is what fails.
    state_->failReads = true;
    ReportFromMixerThread(*state_);
    QTRY_COMPARE_WITH_TIMEOUT(messages_.shown.size(), size_t{1}, 10000);
    QCOMPARE(messages_.shown[0], std::string("An error occured while querying the mixer."));
  }

  void aChangedChannelMapBuildsThePageAnew() {
    SourceMixerDialog& dialog = OpenFake(UsbMicrophone());
    // Fewer channels cannot be shown by moving the existing sliders, so the page has to be
    // replaced. The ports stay the same.
    state_->controls.ChannelNames = {"Mono"};
    state_->controls.Volumes = {100};
    ReportFromMixerThread(*state_);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.Sliders().size(), 1, 10000);
    // Still one page: the new one takes the place of the old and is not added beside it.
    QCOMPARE(dialog.Pages().count(), 1);
    QVERIFY(dialog.LockBox() == nullptr);
    QCOMPARE(LabelOf(dialog, dialog.Sliders()[0])->text(), QStringLiteral("Mono"));
    Settle(dialog);
    QCOMPARE(state_->Writes(), 0);
  }

  void okClosesTheMixerAndFreesThePage() {
    SourceMixerDialog& dialog = OpenFake(UsbMicrophone());
    QVERIFY(state_->open);
    dialog.OkButton().click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The mixer is closed on the worker's thread, so its state is settled before open is checked.
    Settle(dialog);
    QVERIFY(!state_->open);
    QVERIFY(dialog.Sliders().isEmpty());
    QCOMPARE(dialog.Pages().count(), 0);
    // Searches the widget tree itself, to show that the sliders are deleted and not just dropped
    // from the dialog's own list.
    QVERIFY(dialog.findChildren<QSlider*>().isEmpty());
    // The next showing builds afresh: one page again.
    dialog.Initialize();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.MixerOpen(), 10000);
    QCOMPARE(dialog.Pages().count(), 1);
    QCOMPARE(state_->openedSources.size(), size_t{2});
  }

  void noMixerEndsWithTheAbortResult_data() {
    QTest::addColumn<bool>("openFails");
    QTest::newRow("the mixer does not open") << true;
    QTest::newRow("the first read fails") << false;
  }
  void noMixerEndsWithTheAbortResult() {
    QFETCH(bool, openFails);
    // Set up by hand, because OpenFake() ends the run when the mixer does not open.
    state_ = std::make_shared<FakeMixerState>();
    state_->controls = UsbMicrophone();
    // Each row has exactly one cause of failure: the opener throws, or it succeeds and the first
    // read fails.
    state_->failReads = !openFails;
    const std::shared_ptr<FakeMixerState> state = state_;
    SourceMixerDialog dialog(
        [state, openFails](const std::string& name) -> std::unique_ptr<ISourceMixer> {
          if (openFails) throw PulseError("The sound input \"" + name + "\" is not available: No such entity");
          return std::make_unique<FakeSourceMixer>(state);
        },
        messages_);
    // exec() starts the opening itself and returns when it has failed, without anyone pressing a
    // button.
    QCOMPARE(dialog.exec(), SourceMixerDialog::kAbortResult);
    QVERIFY(!dialog.isVisible());
    Settle(dialog);
    // Matters for the row with the failing read: that mixer had been opened and must be closed
    // again.
    QVERIFY(!state_->open);
    QVERIFY(dialog.Sliders().isEmpty());
    // The dialog shows no message of its own here; the caller learns of the failure from the
    // result.
    QVERIFY(messages_.shown.empty());
  }

  // A write that the server takes long to answer (or never): the slider
  // moves, and the window thread turns on while the write waits.
  void aSlowWriteDoesNotHoldTheWindowThread() {
    auto gate = std::make_shared<WriteGate>();
    state_ = std::make_shared<FakeMixerState>();
    state_->controls = UsbMicrophone();
    const std::shared_ptr<FakeMixerState> state = state_;
    dialog_ = std::make_unique<SourceMixerDialog>(
        [state, gate](const std::string&) -> std::unique_ptr<ISourceMixer> {
          return std::make_unique<GatedMixer>(state, gate);
        },
        messages_);
    SourceMixerDialog& dialog = *dialog_;
    dialog.Initialize();
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.MixerOpen(), 10000);
    // Returns although the write will be held at the gate, because the worker's thread does the
    // waiting.
    dialog.Sliders()[0]->setValue(1000);
    // The write is at the "server"; the window thread is free meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(gate->Waiting(), 10000);
    // A timer of 0 ms fires only when this thread's event loop turns, so it proves that the window
    // is not blocked.
    bool fired = false;
    QTimer::singleShot(0, &dialog, [&fired] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, 10000);
    // Still held after the timer has fired, so the two did overlap.
    QVERIFY(gate->Waiting());
    // Must come before Settle(), whose job would otherwise queue behind the held write and run
    // into its 10 s limit before the gate's 20 s are over.
    gate->Open();
    Settle(dialog);
    QCOMPARE(state_->volumeWrites.size(), size_t{1});
    QVERIFY(messages_.shown.empty());
  }

  // A sound server that accepts the connection and never answers: the
  // dialog shows while its mixer is asked for, and ends with the abort
  // result when the server's silence has run out.
  void aHungServerShowsTheDialogWhileTheMixerIsAskedFor() {
    // Declared before the dialog, so it keeps the connection until the dialog is gone.
    test_support::SilentSoundServer server;
    SourceMixerDialog dialog(SourceMixerDialog::PulseMixers(), messages_);
    dialog.SetSourceName(PulseServer::kMonitorName);
    bool failed = false;
    connect(&dialog, &SourceMixerDialog::openFailed, [&failed] { failed = true; });
    bool shownWhileAsking = false;
    // Set before exec() and fired inside its event loop, which is the one chance to look at the
    // dialog while exec() has not returned.
    QTimer::singleShot(0, &dialog, [&] {
      // The question is at the server, which keeps silent.
      const bool asked = QTest::qWaitFor([&server] { return server.Connections() >= 1; }, 10000);
      // Taken at the moment the server has a connection: the dialog must be visible, with the
      // opening neither failed nor done.
      shownWhileAsking = asked && dialog.isVisible() && !failed && !dialog.MixerOpen();
    });
    QCOMPARE(dialog.exec(), SourceMixerDialog::kAbortResult);
    QVERIFY2(shownWhileAsking, "the mixer was asked for before the dialog turned");
    QVERIFY(failed);
    QVERIFY(!dialog.isVisible());
  }

  // --- Against a private sound server --------------------------------------

  void serverSliderSetsTheSourceVolume() {
    // Without the server this test fails with the reason; it is not skipped.
    if (!server_) QFAIL(("no private sound server: " + serverError_).c_str());
    // The server tests share one server and leave their volumes behind, so a known start is set
    // here.
    QCOMPARE(server_->RunTool({"pactl", "set-source-volume", PulseServer::kMonitorName, "65536", "65536"}), 0);
    SourceMixerDialog dialog(SourceMixerDialog::PulseMixers(), messages_);
    dialog.SetSourceName(PulseServer::kMonitorName);
    OpenOnServer(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Monitor of KazTestSink - Set parameters"));
    QCOMPARE(dialog.Sliders().size(), 2);
    QCOMPARE(dialog.SliderVolume(*dialog.Sliders()[1]), std::int64_t{65536});
    // SliderValueFor() turns the volume into a slider value, so the test does not depend on the
    // direction or steps of the real scale.
    dialog.Sliders()[0]->setValue(dialog.SliderValueFor(32768));
    Settle(dialog);
    QCOMPARE(ToolVolumes(*server_, PulseServer::kMonitorName), (std::vector<long>{32768, 65536}));
    dialog.MuteBox()->click();
    Settle(dialog);
    QVERIFY(ToolMuted(*server_, PulseServer::kMonitorName));
    // The second click also leaves the source unmuted for the next tests.
    dialog.MuteBox()->click();
    Settle(dialog);
    QVERIFY(!ToolMuted(*server_, PulseServer::kMonitorName));
    QVERIFY(messages_.shown.empty());
  }

  void serverChangesFromOutsideReachTheControls() {
    if (!server_) QFAIL(("no private sound server: " + serverError_).c_str());
    SourceMixerDialog dialog(SourceMixerDialog::PulseMixers(), messages_);
    dialog.SetSourceName(PulseServer::kMonitorName);
    OpenOnServer(dialog);
    // Made after the dialog has opened, so the values can reach it only through a change report.
    QCOMPARE(server_->RunTool({"pactl", "set-source-volume", PulseServer::kMonitorName, "20000", "30000"}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.SliderVolume(*dialog.Sliders()[0]), std::int64_t{20000}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.SliderVolume(*dialog.Sliders()[1]), std::int64_t{30000}, 20000);
    QCOMPARE(server_->RunTool({"pactl", "set-source-mute", PulseServer::kMonitorName, "1"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.MuteBox()->isChecked(), 20000);
    // Nothing was written back.
    QTest::qWait(100);
    QCOMPARE(ToolVolumes(*server_, PulseServer::kMonitorName), (std::vector<long>{20000, 30000}));
    QVERIFY(ToolMuted(*server_, PulseServer::kMonitorName));
    QCOMPARE(server_->RunTool({"pactl", "set-source-mute", PulseServer::kMonitorName, "0"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.MuteBox()->isChecked(), 20000);
    QVERIFY(messages_.shown.empty());
  }

  void serverLockSlidersWritesTheHighestToEveryChannel() {
    if (!server_) QFAIL(("no private sound server: " + serverError_).c_str());
    // The higher volume is on the second channel, so locking has to raise the first from 10000 to
    // 40000.
    QCOMPARE(server_->RunTool({"pactl", "set-source-volume", PulseServer::kMonitorName, "10000", "40000"}), 0);
    SourceMixerDialog dialog(SourceMixerDialog::PulseMixers(), messages_);
    dialog.SetSourceName(PulseServer::kMonitorName);
    OpenOnServer(dialog);
    QCOMPARE(dialog.SliderVolume(*dialog.Sliders()[0]), std::int64_t{10000});
    dialog.LockBox()->click();
    Settle(dialog);
    QCOMPARE(ToolVolumes(*server_, PulseServer::kMonitorName), (std::vector<long>{40000, 40000}));
    dialog.Sliders()[0]->setValue(dialog.SliderValueFor(12345));
    Settle(dialog);
    QCOMPARE(ToolVolumes(*server_, PulseServer::kMonitorName), (std::vector<long>{12345, 12345}));
    QCOMPARE(dialog.SliderVolume(*dialog.Sliders()[1]), std::int64_t{12345});
  }

  void serverUnknownSourceEndsWithTheAbortResult() {
    if (!server_) QFAIL(("no private sound server: " + serverError_).c_str());
    SourceMixerDialog dialog(SourceMixerDialog::PulseMixers(), messages_);
    // The server answers but does not know the source, so the real mixer fails to open and the
    // dialog must end as it does with an opener that throws.
    dialog.SetSourceName("no_such_source");
    QCOMPARE(dialog.exec(), SourceMixerDialog::kAbortResult);
    QVERIFY(!dialog.isVisible());
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::MixerDialogTest)
#include "source_mixer_dialog_test.moc"
