/*
 * Exercises live listening by planting a detection in the channel's recognition record and reading
 * back what the display makes of it against a fake clock. The record is shared with the engine, so
 * the helpers touch it only under the engine lock. Other tests switch the channel and watch the
 * signal and the activity lines, which are read after the event loop has been pumped. The last one
 * runs the whole life cycle, from attaching the history through starting to closing.
 */
#include "app/live_listening.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/counting_engine_pause.h"
#include "app/empty_memory.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_message_box.h"
#include "app/idle_capture_source.h"
#include "app/qt_application.h"
#include "store/fingerprint_slots.h"
#include "store/key_index_table.h"

namespace kaz {
namespace {

using test::EmptyMemory;
using test::FakeActivitySink;
using test::FakeClock;
using test::FakeMessageBox;


class LiveListeningTest : public ::testing::Test {
 protected:
  LiveListeningTest() {
    test::EnsureQtApplication();
    // Built in the body so that the Qt application exists first. As the last member, it is
    // destroyed before the fakes it was given.
    live = std::make_unique<LiveListening>(
        LiveListening::Services{activity, clock, messages, memory, {}}, std::make_unique<IdleCaptureSource>());
  }

  // Puts a detection into the channel as the recognition step would.
  void Detect(const std::string& title, double secondsAgo, float position, float duration) {
    std::lock_guard lock(live->Host().Server().EngineLock());
    DetectionRecord& detection = live->Host().Channel().Recognition().Detection;
    detection.Title = title;
    detection.Serial = 7;
    detection.Position = position;
    detection.Duration = duration;
    // Times are counted in days, so the seconds are divided down to a fraction of a day before
    // being taken off the clock.
    detection.DetectedAt = clock.now - secondsAgo / kSecondsPerDay;
  }

  std::string StoredPositionText() {
    std::lock_guard lock(live->Host().Server().EngineLock());
    return live->Host().Channel().Recognition().Detection.PositionText;
  }

  FakeActivitySink activity;
  FakeClock clock;
  FakeMessageBox messages;
  EmptyMemory memory{activity, clock};
  std::unique_ptr<LiveListening> live;
};

TEST_F(LiveListeningTest, DisplayWithoutClipTellsWhetherTheChannelListens) {
  ChannelDisplay off = live->ReadDisplay();
  EXPECT_FALSE(off.active);
  EXPECT_FALSE(off.hasClip);
  live->SetChannelActive(true);
  ChannelDisplay on = live->ReadDisplay();
  EXPECT_TRUE(on.active);
  EXPECT_FALSE(on.hasClip);
}

TEST_F(LiveListeningTest, PositionAndTrackFollowTheClockAndAreStoredInTheRecord) {
  struct Case {
    const char* name;
    double secondsAgo;
    float position;
    float duration;
    const char* text;
    int track;
  };
  // The current position is the detected position plus the time since, and the track runs to 2000
  // at the full duration. For example, 20 + 45 = 65 seconds gives "1:05" and 65 / 200 * 2000 =
  // 650. Exactly at the end the time is still shown; past it the text is "ended" and the track
  // isn't clamped: 190 / 180 * 2000 gives 2111.
  const std::vector<Case> cases = {
      {"just detected", 0, 20, 200, "0:20", 200},
      {"a minute later", 45, 20, 200, "1:05", 650},
      {"at the end", 180, 20, 200, "3:20", 2000},
      // Ten seconds after the end of a three-minute clip.
      {"ended", 190, 0, 180, "ended", 2111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Detect("Band - Song", c.secondsAgo, c.position, c.duration);
    const ChannelDisplay display = live->ReadDisplay();
    EXPECT_TRUE(display.hasClip);
    EXPECT_EQ(display.title, "Band - Song");
    EXPECT_EQ(display.positionText, c.text);
    EXPECT_EQ(display.trackPosition, c.track);
    // Has to come after ReadDisplay, which is what stores the text in the record.
    EXPECT_EQ(StoredPositionText(), c.text);
  }
}

TEST_F(LiveListeningTest, AllChannelCommandsSwitchAndReport) {
  std::vector<bool> switched;
  QObject::connect(live.get(), &LiveListening::channelSwitched, [&](bool on) { switched.push_back(on); });
  live->ActivateAllChannels();
  EXPECT_TRUE(live->ChannelActive());
  live->DeactivateAllChannels();
  EXPECT_FALSE(live->ChannelActive());
  EXPECT_EQ(switched, (std::vector<bool>{true, false}));
  QCoreApplication::processEvents();
  ASSERT_GE(activity.lines.size(), 2u);
  // Counted from the back, so lines posted earlier don't matter.
  EXPECT_EQ(activity.lines[activity.lines.size() - 2].text, "Listening...");
  EXPECT_EQ(activity.lines.back().text, "Stopped...");
}

TEST_F(LiveListeningTest, CloseWritesThePendingHistoryEntryAndSwitchesOff) {
  live->AttachHistory(LogSettings{}, nullptr);
  live->Start();
  EXPECT_NE(live->EngineThreadId(), 0);
  live->SetChannelActive(true);
  // The history's timer sees the clip twice, twenty seconds apart in the clip
  // and in the time it was heard.
  for (const float position : {10.0f, 30.0f}) {
    Detect("Band - Song", 0, position, 200);
    // The history's timer runs in real time, so the test sleeps just over one tick and then lets
    // the event loop fire it. The song's progress is measured on the fake clock, which is moved 20
    // seconds to match the step from 10 to 30.
    std::this_thread::sleep_for(std::chrono::milliseconds(SongHistory::kTickMilliseconds + 50));
    QCoreApplication::processEvents();
    clock.AdvanceSeconds(20);
  }
  live->Close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(live->ChannelActive());
  EXPECT_EQ(live->EngineThreadId(), 0);
  bool entry = false;
  // Searches all the lines, since the entry shares the list with other messages.
  for (const auto& line : activity.lines) {
    if (line.kind == ActivityKind::HistoryEntry && line.text.find("Band - Song") != std::string::npos) entry = true;
  }
  EXPECT_TRUE(entry);
  // Closing twice does nothing more.
  live->Close();
}

}  // namespace
}  // namespace kaz
