// Capture end to end on a private sound server: a clip is played into the
// null sink while channel 0 listens to the sink's monitor and the menu
// command records it through the dialog; after "S&ave && close" the new
// fingerprint must recognise the same clip when it plays again.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/capture_workflow.h"
#include "app/engine_pause_relay.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_memory_status.h"
#include "app/fake_message_box.h"
#include "app/fake_wait_dialog.h"
#include "app/fingerprint_library.h"
#include "app/live_listening.h"
#include "app/sound_input_source.h"
#include "audio/device_list.h"
#include "common/play_time.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"
#include "ui/capture_dialog.h"
#include "ui/capture_from_audio_in.h"

using kaz::test_support::PulseServer;

namespace {

constexpr double kClipSeconds = 12.0;
constexpr double kCaptureSeconds = 10.0;

// Plays a file into the test sink on a thread of its own.
class Player {
 public:
  Player(const PulseServer& server, const std::filesystem::path& file)
      : thread_([&server, file, this] {
          server.RunTool({"paplay", "--device=" + std::string(PulseServer::kSinkName), file.string()});
          done_ = true;
        }) {}
  ~Player() { thread_.join(); }
  // Handles events until the clip has played.
  void WaitUntilPlayed() {
    while (!done_) QApplication::processEvents(QEventLoop::AllEvents, 50);
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

class CaptureLiveTest : public QObject {
  Q_OBJECT

 private slots:
  void ACapturedClipIsRecognisedWhenItPlaysAgain() {
    PulseServer server;
    kaz::test_support::TempDir dir("kaz-capture-live");
    const auto clip = dir.File("clip.wav");
    kaz::test_support::WriteWavFile(clip, kaz::test_support::TestSignal(31).Music(kClipSeconds, 44100, 2));
    std::filesystem::create_directories(dir.File("fp"));

    kaz::SettingsModel settings(QString::fromStdString(dir.Path().string()));
    settings.fingerprintFolder = QString::fromStdString(dir.File("fp").string() + "/");
    kaz::test::FakeActivitySink activity;
    kaz::SystemClock clock;
    kaz::test::FakeWaitDialog wait;
    kaz::test::FakeMessageBox messages;
    kaz::test::FakeClipView clips;
    kaz::test::FakeMemoryStatus memory;
    kaz::EnginePauseRelay relay;
    kaz::FingerprintLibrary library({activity, clock, wait, messages, clips, relay, memory}, settings);
    kaz::LiveListening live({activity, clock, messages, library, {}}, std::make_unique<kaz::SoundInputSource>());
    relay.Attach(&live.Host());
    library.SetHitRecords(&live.Host());
    live.RefreshEngineCopies(settings.EngineCopies());
    kaz::DeviceInfo device;
    device.DeviceName = "Monitor of " + std::string(PulseServer::kSinkDescription);
    QVERIFY2(kaz::DeviceList().Resolve(device), "the monitor of the test sink is not listed");
    live.ConfigureChannel("Channel01", 0, device);
    std::string detected;
    live.WatchDetections([&](const kaz::DetectionChange& change) {
      if (!change.none) detected = change.title;
    });
    live.Start();
    live.SetChannelActive(true);
    live.StartCaptionTimer();
    QVERIFY(messages.shown.empty());

    kaz::CaptureWorkflow workflow({messages, wait}, live.Recorder(), library, settings);
    const std::string name = "Live Band - Captured";
    int capturedKeys = 0;
    kaz::ui::CaptureFromAudioIn command(
        workflow, [&] { return live.ChannelActive(); }, nullptr, [&](kaz::ui::CaptureDialog& dialog) {
          dialog.show();
          Player player(server, clip);
          const std::shared_ptr<kaz::ICaptureRecording> recording = live.Host().Captures().front();
          const int wanted = static_cast<int>(kCaptureSeconds / kaz::KeysToSeconds(1));
          QElapsedTimer waited;
          waited.start();
          while (live.Recorder().KeyCount(*recording) < wanted && waited.elapsed() < 30000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
          }
          QTest::keyClicks(&dialog.NameEdit(), QString::fromStdString(name));
          QTest::mouseClick(&dialog.StopButton(), Qt::LeftButton);
          capturedKeys = recording->Fingerprint()->KeyCount();
          // The fingerprint enters the memory at the save: only once the
          // clip is over, so that the first detection must come from the
          // second play.
          player.WaitUntilPlayed();
          QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
          return dialog.result();
        });
    const auto saved = command.Run();
    QVERIFY2(saved.has_value(), messages.shown.empty() ? "not saved" : messages.shown.front().c_str());
    QVERIFY2(capturedKeys >= 861, "ten seconds of keys");
    QCOMPARE(saved->keyCount, capturedKeys);
    QVERIFY(std::filesystem::exists(saved->file));
    QVERIFY(saved->slot >= 0);
    QVERIFY(live.Host().Captures().empty());
    QVERIFY(detected.empty());

    // The clip again: the new fingerprint must find it.
    {
      Player again(server, clip);
      QElapsedTimer waited;
      waited.start();
      while (detected != name && waited.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);
      again.WaitUntilPlayed();
    }
    live.Close();
    relay.Attach(nullptr);
    library.SetHitRecords(nullptr);
    QCOMPARE(detected, name);
  }
};

QTEST_MAIN(CaptureLiveTest)
#include "capture_live_test.moc"
