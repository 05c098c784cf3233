// The detection watcher reports a new play where the song history counts
// one: a jump of the match inside a play is none, a clip started again
// after it was heard is one.
#include "app/detection_watcher.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "engine/channel_fakes.h"

namespace kaz::test {
namespace {

struct WatchCase {
  const char* name;
  // The matched position at each tick of 0.25 s, heard at that tick; a
  // negative value: no clip.
  std::vector<float> positions;
  // The positions of the changes reported for a clip.
  std::vector<double> reported;
};

std::vector<float> Run(float from, int ticks, float shift = 0) {
  std::vector<float> positions;
  for (int k = 0; k < ticks; ++k) positions.push_back(from + 0.25f * static_cast<float>(k) + shift);
  return positions;
}

std::vector<float> Join(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<WatchCase> kWatchCases = {
    {"SteadyPlay", Run(10, 40), {10}},
    // 14 s ahead for 2 s, then back where the play is.
    {"JumpForwardAndBack", Join({Run(100, 20), Run(105, 8, 14), Run(107, 12)}), {100}},
    {"PlayedAgainAfterItWasHeard", Join({Run(100, 20), std::vector<float>(8, -1.0f), Run(1, 12)}), {100, 1}},
    // The record goes straight from the end of one play to the next.
    {"PlayedAgainRightAfterItWasHeard", Join({Run(100, 20), Run(0.125f, 12)}), {100, 0.125}},
};

void PrintTo(const WatchCase& c, std::ostream* out) { *out << c.name; }

class DetectionWatcherTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(DetectionWatcherTest, ReportsEachPlayOnce) {
  StubChannelEngine engine;
  FakeActivitySink activity;
  FakeClock clock;
  ScriptedChannel channel(0, 0, "Line In", ChannelServices{engine, activity, clock, {}});
  std::vector<double> reported;
  DetectionWatcher watcher(engine, channel, clock, [&](const DetectionChange& change) {
    if (!change.none) reported.push_back(change.position);
  });
  for (const float position : GetParam().positions) {
    DetectionRecord& d = channel.Recognition().Detection;
    d.Reset();
    if (position >= 0) {
      d.Serial = 1;
      d.Title = "A";
      d.Position = position;
      d.Duration = 600;
      d.DetectedAt = clock.now;
    }
    watcher.Tick();
    clock.AdvanceSeconds(0.25);
  }
  EXPECT_EQ(reported, GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(Plays, DetectionWatcherTest, ::testing::ValuesIn(kWatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kaz::test
