// Live end to end: a private sound server with a null sink; a clip is played
// into the sink with paplay while channel 0 records the sink's monitor
// through the PulseAudio capture, and the engine thread must recognise it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

#include "app/detection_watcher.h"
#include "app/engine_action_queue.h"
#include "app/engine_host.h"
#include "app/extraction_fixture.h"
#include "app/sound_input_source.h"
#include "app/window_state_flags.h"
#include "audio/ka_devices.h"
#include "support/pulse_server.h"

namespace kaz::test {
namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "live_recognition_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);  // lives until the process ends
}

class LiveRecognitionTest : public ExtractionFixture {};

TEST_F(LiveRecognitionTest, RecognisesAClipPlayedIntoTheSoundServer) {
  EnsureApplication();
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
                                       window, [] { return false; }, {}, [] { QCoreApplication::processEvents(); },
                                       nullptr},
                  std::make_unique<SoundInputSource>());
  host.RefreshEngineCopies(settings_.EngineCopies());
  {
    std::lock_guard lock(host.Server().EngineLock());
    host.Channel().Device.DeviceName = "Monitor of " + std::string(test_support::PulseServer::kSinkDescription);
    ASSERT_TRUE(KaDevices().Resolve(host.Channel().Device)) << "the monitor of the test sink is not listed";
  }
  host.Start();
  host.Channel().SetActive(true);
  ASSERT_TRUE(messages.shown.empty()) << messages.shown.front();

  std::thread player([&] { server.RunTool({"paplay", "--device=" + std::string(test_support::PulseServer::kSinkName), clip.string()}); });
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
  player.join();
  host.Stop();
  EXPECT_EQ(detected, name) << "activity: " << ::testing::PrintToString(Lines());
}

}  // namespace
}  // namespace kaz::test
