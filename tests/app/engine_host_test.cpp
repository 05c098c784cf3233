/*
 * Runs a real EngineHost with a fake audio source, clock and message box and with an empty
 * fingerprint memory. Audio handed to the fake capture goes into the channel's slots, and the
 * engine thread begun by Start steps through them, so those tests poll under EngineLock until the
 * read position moves. Pausing, copied settings and the close sequence are checked on the same
 * kind of host. The song history tests leave the thread stopped, write the channel's detection
 * record themselves and call Tick by hand, so no engine step changes the record between ticks.
 */
#include "app/engine_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/counting_engine_pause.h"
#include "app/empty_memory.h"
#include "app/engine_action_queue.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_message_box.h"
#include "app/qt_application.h"
#include "app/settings_model.h"
#include "app/song_history.h"
#include "app/user_folders.h"
#include "app/window_state_flags.h"
#include "engine/channel_fakes.h"
#include "store/fingerprint_slots.h"
#include "store/key_index_table.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kaz {
namespace {

using namespace std::chrono_literals;
using test::EmptyMemory;
using test::FakeActivitySink;
using test::FakeCaptureSource;
using test::FakeClock;
using test::FakeMessageBox;
using test::PcmBytes;

// Polls about once a millisecond for up to ten seconds. The condition takes whatever lock it needs
// itself, so nothing is held during the sleep and the engine thread can go on. A false result
// means time ran out.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}


// A capture whose StopNow notes the engine's state at that moment.
class ObservedCapture : public FakeCaptureSource {
 public:
  void StopNow() override {
    FakeCaptureSource::StopNow();
    if (onStop) onStop();
  }
  std::function<void()> onStop;
};

// 4096 samples of a loud 1 kHz tone: one slot at the normal rate.
std::vector<std::uint8_t> ToneBuffer() {
  // At 11025 samples a second, 4096 samples last about 0.37 s, and a 1000 Hz wave repeats about
  // every 11 samples.
  std::vector<int> samples(4096);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int>(std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 11025.0)));
  }
  return PcmBytes(samples);
}

class EngineHostTest : public ::testing::Test {
 protected:
  EngineHostTest() {
    test::EnsureQtApplication();
    auto source = std::make_unique<ObservedCapture>();
    // The bare pointer is taken before the source moves into the host, which owns it from then on;
    // use it only while the host lives.
    capture = source.get();
    host = std::make_unique<EngineHost>(
        EngineHost::Services{activity, clock, messages, memory, actions, actions.BalloonHidden(), window,
                             [] { return false; },
                             [this](const std::string& text) { statusTexts.push_back(text); },
                             nullptr},
        std::move(source));
  }
  // Ends the host explicitly while the sinks, memory and action queue handed to it still exist.
  ~EngineHostTest() override { host.reset(); }

  FakeActivitySink activity;
  FakeClock clock;
  FakeMessageBox messages;
  EmptyMemory memory{activity, clock};
  EngineActionQueue actions{activity, clock};
  WindowStateFlags window;
  std::vector<std::string> statusTexts;
  ObservedCapture* capture = nullptr;
  std::unique_ptr<EngineHost> host;
};

TEST_F(EngineHostTest, CreatesChannelZeroOffAndWired) {
  CaptureChannel& channel = host->Channel();
  EXPECT_EQ(channel.Number(), 0);
  EXPECT_EQ(channel.DisplayName(), "Channel01");
  EXPECT_EQ(channel.SplitMode(), 0);
  EXPECT_FALSE(channel.Active());
  EXPECT_FALSE(host->Server().Running()) << "the thread waits for Start";
  EXPECT_TRUE(host->Captures().empty());
}

TEST_F(EngineHostTest, CapturedAudioRunsThroughTheRecognitionStep) {
  host->Start();
  host->Channel().SetActive(true);
  ASSERT_EQ(capture->starts, 1);
  const auto tone = ToneBuffer();
  capture->Deliver(tone);
  capture->Deliver(tone);

  // Two stored slots after the reset: the steps for slots 0 and 1 run.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(host->Server().EngineLock());
    return host->Channel().ReadSlot() == 2;
  }));
  std::lock_guard lock(host->Server().EngineLock());
  EXPECT_EQ(host->Channel().Recognition().KeyWrite, 64) << "32 keys per step";
  EXPECT_GT(host->Channel().Recognition().Signal, 0) << "the level of the tone reaches the channel";
  EXPECT_TRUE(host->Channel().Recognition().Detection.IsNone()) << "the memory is empty";
}

TEST_F(EngineHostTest, PausesTheRealEngineFromTheWindowThreadOnly) {
  host->Start();
  {
    EnginePauseScope outer(*host);
    {
      EnginePauseScope inner(*host);
      EXPECT_TRUE(host->Server().PauseAcknowledged());
    }
    EXPECT_TRUE(host->Server().EnginePaused()) << "pauses nest";
    EXPECT_EQ(statusTexts.back(), "Engine paused");

    // While paused, stored audio waits.
    host->Channel().SetActive(true);
    capture->Deliver(ToneBuffer());
    capture->Deliver(ToneBuffer());
    // Gives a running engine time to take the two buffers, so a read position still at 0 shows
    // that it is held.
    std::this_thread::sleep_for(150ms);
    // Declared after the outer scope, this lock is released before that scope resumes the engine.
    std::lock_guard lock(host->Server().EngineLock());
    EXPECT_EQ(host->Channel().ReadSlot(), 0);
  }
  EXPECT_FALSE(host->Server().EnginePaused());
  EXPECT_EQ(statusTexts.back(), "");
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard lock(host->Server().EngineLock());
    return host->Channel().ReadSlot() == 2;
  }));

  // A call from another thread returns without pausing. This thread runs no event loop while it
  // waits, so a call that depended on it would show as a timeout.
  auto elsewhere = std::async(std::launch::async, [&] { host->PauseEngine(); });
  ASSERT_EQ(elsewhere.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(host->Server().EnginePaused());
}

TEST_F(EngineHostTest, RefreshEngineCopiesHandsTheSettingsToTheEngine) {
  EngineSettings settings;
  settings.balloon = true;
  settings.highIntegrity = true;
  settings.deepSearch = false;
  settings.keepLongest = true;
  host->RefreshEngineCopies(settings);
  std::lock_guard lock(host->Server().EngineLock());
  // A reference to the engine's own copies, so the values after the second refresh are read
  // through it too.
  const EngineCopies& copies = host->Server().Copies();
  EXPECT_TRUE(copies.BalloonTips);
  EXPECT_TRUE(copies.HighIntegrity);
  EXPECT_FALSE(copies.DeepSearch);
  EXPECT_TRUE(copies.KeepLongest);

  settings = EngineSettings{.balloon = false, .highIntegrity = false, .deepSearch = false, .keepLongest = false};
  // Called while this thread still holds the engine lock, so the refresh must not block when its
  // caller already has it.
  host->RefreshEngineCopies(settings);
  EXPECT_FALSE(copies.BalloonTips);
  EXPECT_FALSE(copies.HighIntegrity);
  EXPECT_FALSE(copies.KeepLongest);
}

TEST_F(EngineHostTest, StopPausesEndsTheThreadThenSwitchesTheChannelOff) {
  host->Start();
  host->Channel().SetActive(true);
  // Both flags start at the opposite of the expected value, so the checks fail if the hook never
  // ran.
  bool runningAtStop = true;
  bool pausedAtStop = false;
  capture->onStop = [&] {
    runningAtStop = host->Server().Running();
    pausedAtStop = host->Server().EnginePaused();
  };

  host->Stop();
  // The hook refers to locals of this test, and the fixture destroys the host after they are gone.
  capture->onStop = nullptr;

  EXPECT_EQ(capture->stops, 1);
  EXPECT_FALSE(runningAtStop) << "the engine thread ends before the channel goes off";
  EXPECT_TRUE(pausedAtStop);
  EXPECT_FALSE(host->Channel().Active());
  EXPECT_FALSE(host->Server().Running());
  EXPECT_EQ(statusTexts.back(), "Engine paused");

  host->Stop();
  EXPECT_EQ(capture->stops, 1) << "the close sequence runs once";
}

// The song history attached to the engine, with the engine thread not
// running, so the test writes the channel's detection itself.
class SongHistoryTest : public EngineHostTest {
 protected:
  // Sets the channel's detection as if the engine had written it, with the position in seconds.
  // Serial 0 leaves the record just reset.
  void Show(std::int64_t serial, float position) {
    std::lock_guard lock(host->Server().EngineLock());
    DetectionRecord& d = host->Channel().Recognition().Detection;
    d.Reset();
    if (serial == 0) return;
    d.Serial = serial;
    d.Title = "Clip " + std::to_string(serial);
    d.Position = position;
    d.Duration = 60;
    d.DetectedAt = clock.now;
  }
  // Plays clip `serial` from 10 s to 14 s, one tick per second.
  void Play(SongHistory& history, std::int64_t serial) {
    for (int second = 10; second <= 14; ++second) {
      Show(serial, static_cast<float>(second));
      history.Tick();
      // Clock and position move on together by one second, so the clip appears to play at normal
      // speed: five ticks, after which the clock is 5 s ahead.
      clock.AdvanceSeconds(1);
    }
  }
  std::vector<std::string> EntryTexts() const {
    std::vector<std::string> texts;
    for (const auto& line : activity.lines) {
      if (line.kind == ActivityKind::HistoryEntry) texts.push_back(line.text);
    }
    return texts;
  }
  std::vector<HistoryEntry> entries;
  SongHistory::Services Services() {
    return {activity, clock, nullptr, [this](const HistoryEntry& entry) { entries.push_back(entry); }};
  }
};

TEST_F(SongHistoryTest, SwitchingTheChannelOffWritesThePendingClip) {
  SongHistory history(*host, Services(), LogSettings{});
  host->Channel().SetActive(true);
  Play(history, 7);
  EXPECT_TRUE(entries.empty()) << "the clip is still pending";
  host->Channel().SetActive(false);
  // Play shows positions 10 to 14. The entry starts at 0:08, two seconds before the first position
  // seen, and ends at the last one: 14 - 8 = 6 s.
  ASSERT_EQ(EntryTexts(), (std::vector<std::string>{"Clip 7 [0:08 - 0:14] (0:06)"}));
}

TEST_F(SongHistoryTest, CloseWritesThePendingClipOnceThenNothingMore) {
  SongHistory history(*host, Services(), LogSettings{});
  host->Channel().SetActive(true);
  Play(history, 7);
  history.Close();
  EXPECT_FALSE(host->Server().EnginePaused()) << "the close step pauses only while it writes";
  ASSERT_EQ(entries.size(), 1u);
  // Stop switches the channel off, which in the test above writes the pending clip; after Close
  // there is none left to write.
  host->Stop();
  history.Tick();
  EXPECT_EQ(entries.size(), 1u) << "switching off after the close step writes no second entry";
}

TEST_F(SongHistoryTest, LogFileFailingWhileWritingBecomesAnErrorLineAndTheHistoryGoesOn) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  LogSettings settings;
  settings.logging = true;
  // This device can be opened but refuses writes for lack of space, so the failure comes while
  // writing and not at opening.
  settings.logFile = "/dev/full";
  SongHistory history(*host, Services(), settings);
  host->Channel().SetActive(true);
  Play(history, 7);
  Play(history, 8);  // clip 7's entry is written at the first tick of clip 8
  host->Channel().SetActive(false);

  EXPECT_EQ(EntryTexts(), (std::vector<std::string>{"Clip 7 [0:08 - 0:14] (0:06)", "Clip 8 [0:08 - 0:14] (0:06)"}));
  const auto error = std::find_if(activity.lines.begin(), activity.lines.end(),
                                  [](const auto& line) { return line.kind == ActivityKind::Error; });
  ASSERT_NE(error, activity.lines.end());
  EXPECT_NE(error->text.find("/dev/full"), std::string::npos) << error->text;
}

// The log file setting as the program keeps it ("soundclips_log.csv", no
// folder): the line goes into the data folder under $XDG_DATA_HOME, which is
// made for it, not into the folder the program was started from.
TEST_F(SongHistoryTest, ARelativeLogFileIsWrittenIntoTheDataFolder) {
  test_support::TempDir dir("kaz-log-folder");
  // Has to be set before UserFolders::FromSystem is asked for the folders.
  const test_support::ScopedEnv dataHome("XDG_DATA_HOME", (dir.Path() / "data").string());
  std::filesystem::create_directories(dir.Path() / "started-here");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path() / "started-here");
  const UserFolders folders = UserFolders::FromSystem();
  SettingsModel settings(QString::fromStdString(dir.Path().string()));
  settings.dataFolder = folders.data;
  settings.logging = true;
  settings.logFormat = "%title";
  {
    // The history lives only in this block, so it is gone before the log is read.
    SongHistory history(*host, Services(), settings.HistoryCopies());
    host->Channel().SetActive(true);
    Play(history, 7);
    host->Channel().SetActive(false);
  }
  // Put back before the checks, because a failing ASSERT leaves the test at once and the working
  // directory belongs to the whole process.
  std::filesystem::current_path(before);

  ASSERT_EQ(EntryTexts(), (std::vector<std::string>{"Clip 7 [0:08 - 0:14] (0:06)"}));
  EXPECT_EQ(settings.logFileName, QStringLiteral("soundclips_log.csv")) << "the setting keeps the name as typed";
  const std::filesystem::path logged = dir.Path() / "data" / "KaZiderOD" / "soundclips_log.csv";
  std::ifstream file(logged, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The format %title gives the title alone, and the line ends with CR LF; the binary stream keeps
  // both characters.
  EXPECT_EQ(text, "Clip 7\r\n") << logged;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "started-here" / "soundclips_log.csv"));
}

}  // namespace
}  // namespace kaz
