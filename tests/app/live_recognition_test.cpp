// Live end to end: a private sound server with a null sink; a clip is played
// into the sink with paplay while channel 0 records the sink's monitor
// through the PulseAudio capture, and the engine thread must recognise it;
// the song history, ticking on a real timer, writes the clip's entry once
// the idle timeout has passed after it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/detection_watcher.h"
#include "app/engine_action_queue.h"
#include "app/engine_host.h"
#include "app/extraction_fixture.h"
#include "app/qt_application.h"
#include "app/song_history.h"
#include "app/sound_input_source.h"
#include "app/window_state_flags.h"
#include "audio/device_list.h"
#include "support/pulse_server.h"

namespace kaz::test {
namespace {

class LiveRecognitionTest : public ExtractionFixture {};

TEST_F(LiveRecognitionTest, RecognisesAClipPlayedIntoTheSoundServer) {
  test::EnsureQtApplication();
  test_support::PulseServer server;

  const std::string name = "Live Band - On Air";
  const auto clip = srcFolder / (name + ".wav");
  test_support::WriteWavFile(clip, test_support::TestSignal(29).Music(16.0, 44100, 2));
  service->ExtractFiles({clip}, 1);
  ASSERT_EQ(library->SongList().NamedCount(), 1) << ::testing::PrintToString(Lines());

  SystemClock wallClock;
  WindowStateFlags window;
  EngineActionQueue actions(activity, wallClock);
  EngineHost host(EngineHost::Services{activity, wallClock, messages, *library, actions, actions.BalloonHidden(),
                                       window, [] { return false; }, {},
                                       nullptr},
                  std::make_unique<SoundInputSource>());
  host.RefreshEngineCopies(settings_.EngineCopies());
  {
    DeviceInfo device = host.Channel().Device();
    device.DeviceName = "Monitor of " + std::string(test_support::PulseServer::kSinkDescription);
    ASSERT_TRUE(DeviceList().Resolve(device)) << "the monitor of the test sink is not listed";
    host.Channel().SetSource(device, host.Channel().SplitMode());
  }
  std::vector<HistoryEntry> entries;
  SongHistory history(host,
                      SongHistory::Services{activity, wallClock, nullptr,
                                            [&](const HistoryEntry& entry) { entries.push_back(entry); }},
                      settings_.HistoryCopies());
  QTimer historyTimer;
  QObject::connect(&historyTimer, &QTimer::timeout, [&] { history.Tick(); });
  historyTimer.start(SongHistory::kTickMilliseconds);
  host.Start();
  host.Channel().SetActive(true);
  ASSERT_TRUE(messages.shown.empty()) << messages.shown.front();

  std::atomic<bool> played{false};
  std::thread player([&] {
    server.RunTool({"paplay", "--device=" + std::string(test_support::PulseServer::kSinkName), clip.string()});
    played = true;
  });
  std::string detected;
  DetectionWatcher watcher(host.Server(), host.Channel(), wallClock, [&](const DetectionChange& change) {
    if (!change.none) detected = change.title;
  });
  QElapsedTimer waited;
  waited.start();
  while (detected.empty() && waited.elapsed() < 40000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    watcher.Tick();
  }
  // The history keeps sampling while the clip plays on.
  while (!played) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  player.join();
  // The clip is over; the entry comes when the silence outlasts the idle
  // timeout (5 s). The detection itself lets go of the clip only after
  // about 8 s of silence (PulseAudio; over a second more with PipeWire,
  // whose monitor ends later after paplay has returned), so the entry
  // follows some 14 to 16 s after paplay; the wait leaves room for a busy
  // machine and is still far short of the close.
  waited.restart();
  while (entries.empty() && waited.elapsed() < 25000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const std::size_t entriesBeforeClose = entries.size();
  historyTimer.stop();
  history.Close();
  host.Stop();
  EXPECT_EQ(detected, name) << "activity: " << ::testing::PrintToString(Lines());
  EXPECT_EQ(entriesBeforeClose, 1u) << "the idle timeout writes the entry; activity: "
                                    << ::testing::PrintToString(Lines());
  ASSERT_EQ(entries.size(), 1u) << "activity: " << ::testing::PrintToString(Lines());
  EXPECT_EQ(entries[0].title, name);
  EXPECT_NEAR(entries[0].begin, 0, 2.0);
  EXPECT_NEAR(entries[0].end, 16, 2.0);
}

}  // namespace
}  // namespace kaz::test
