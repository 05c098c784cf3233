#include "history/history_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_fixture.h"
#include "history/history_format.h"

namespace kaz::test {
namespace {

// One timer tick: what the channel shows at it. 'A', 'B': that clip matched
// at `position`; '.': silence; 'x': the channel is switched off (its record
// emptied).
struct Tick {
  char what;
  float position = 0;
};

struct StateCase {
  const char* name;
  int idleTimeout;
  std::vector<Tick> ticks;
  // "t<tick> entry <text>", "t<tick> fire <trigger> [title]", in order.
  std::vector<std::string> events;
};

std::vector<Tick> Silence(int ticks) { return std::vector<Tick>(static_cast<std::size_t>(ticks), Tick{'.'}); }

std::vector<Tick> Join(std::initializer_list<std::vector<Tick>> parts) {
  std::vector<Tick> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<StateCase> kStateCases = {
    {"SpanOfOneSecondGivesNoEntry", 5, {{'A', 10.0f}, {'A', 10.6f}, {'A', 11.2f}, {'B', 40.0f}},
     {"t0 fire 3", "t0 fire 0 A", "t3 fire 0 B"}},
    {"SpanOfTwoSecondsGivesEntryWithRoundedEnds", 5, {{'A', 10.0f}, {'A', 11.6f}, {'B', 40.0f}},
     {"t0 fire 3", "t0 fire 0 A", "t2 entry A [0:08 - 0:12] (0:04)", "t2 fire 1 A", "t2 fire 0 B"}},
    {"BeginClampedAtZero", 5, {{'A', 0.4f}, {'A', 3.0f}, {'B', 40.0f}},
     {"t0 fire 3", "t0 fire 0 A", "t2 entry A [0:00 - 0:03] (0:03)", "t2 fire 1 A", "t2 fire 0 B"}},
    // 2.9 s back is the same play; its end then lies before its begin.
    {"SmallStepBackKeepsOneEntryShowingZeroDuration", 5, {{'A', 60.0f}, {'A', 57.1f}, {'B', 40.0f}},
     {"t0 fire 3", "t0 fire 0 A", "t2 entry A [0:58 - 0:57] (0:00)", "t2 fire 1 A", "t2 fire 0 B"}},
    {"StepBackOfExactlyThreeSecondsKeepsOneEntry", 5, {{'A', 10.0f}, {'A', 14.0f}, {'A', 11.0f}, {'A', 16.0f}, {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t4 entry A [0:08 - 0:16] (0:08)", "t4 fire 1 A"}},
    {"ForwardJumpKeepsOneEntry", 5, {{'A', 10.0f}, {'A', 12.0f}, {'A', 40.0f}, {'A', 42.0f}, {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t4 entry A [0:08 - 0:42] (0:34)", "t4 fire 1 A"}},
    // Played to 13 s, 2 s of silence, then again from the start: two plays.
    {"ClipPlayedAgainAfterShortGapIsTwoEntries", 5,
     Join({{{'A', 1.0f}, {'A', 5.0f}, {'A', 9.0f}, {'A', 13.0f}}, Silence(4),
           {{'A', 0.5f}, {'A', 4.0f}, {'A', 8.0f}, {'x'}}}),
     {"t0 fire 3", "t0 fire 0 A", "t8 entry A [0:00 - 0:13] (0:13)", "t8 fire 1 A", "t8 fire 0 A",
      "t11 entry A [0:00 - 0:08] (0:08)", "t11 fire 1 A"}},
    // The record may go on showing the last match through a short gap, so the
    // clip never leaves it between the two plays.
    {"ClipPlayedAgainWithoutSilenceBetweenIsTwoEntries", 5,
     {{'A', 10.0f}, {'A', 14.0f}, {'A', 14.0f}, {'A', 14.0f}, {'A', 2.0f}, {'A', 6.0f}, {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t4 entry A [0:08 - 0:14] (0:06)", "t4 fire 1 A", "t4 fire 0 A",
      "t6 entry A [0:00 - 0:06] (0:06)", "t6 fire 1 A"}},
    // The step back is measured from the latest match, not from the first.
    {"StepBackFromLatestMatchIsANewPlay", 5, {{'A', 10.0f}, {'A', 14.0f}, {'A', 12.0f}, {'A', 8.5f}, {'A', 12.0f},
                                              {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t3 entry A [0:08 - 0:12] (0:04)", "t3 fire 1 A", "t3 fire 0 A",
      "t5 entry A [0:07 - 0:12] (0:05)", "t5 fire 1 A"}},
    {"ShortGapKeepsOneEntry", 5, Join({{{'A', 10.0f}}, Silence(6), {{'A', 14.0f}, {'x'}}}),
     {"t0 fire 3", "t0 fire 0 A", "t8 entry A [0:08 - 0:14] (0:06)", "t8 fire 1 A"}},
    {"ClipToClipAfterGapWithinTimeout", 5, Join({{{'A', 10.0f}, {'A', 13.0f}}, Silence(4), {{'B', 20.0f}}}),
     {"t0 fire 3", "t0 fire 0 A", "t6 entry A [0:08 - 0:13] (0:05)", "t6 fire 1 A", "t6 fire 0 B"}},
    // Silence begins at t2; 5.0 s later (t12) is not more than the timeout.
    {"TimeoutWritesEntryThenIdleStartsThenIdleEnds", 5,
     Join({{{'A', 10.0f}, {'A', 13.0f}}, Silence(12), {{'B', 20.0f}}}),
     {"t0 fire 3", "t0 fire 0 A", "t13 entry A [0:08 - 0:13] (0:05)", "t13 fire 1 A", "t13 fire 2", "t14 fire 3",
      "t14 fire 0 B"}},
    {"TimeoutZeroFiresAtNextTick", 0, Join({{{'A', 10.0f}, {'A', 13.0f}}, Silence(3)}),
     {"t0 fire 3", "t0 fire 0 A", "t3 entry A [0:08 - 0:13] (0:05)", "t3 fire 1 A", "t3 fire 2"}},
    {"IdleStartsOncePerSilenceWithNothingPending", 0, Join({Silence(4), {{'A', 10.0f}}}),
     {"t1 fire 2", "t4 fire 3", "t4 fire 0 A"}},
    {"SwitchingOffWritesPendingClip", 5, {{'A', 10.0f}, {'A', 13.0f}, {'x'}, {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t2 entry A [0:08 - 0:13] (0:05)", "t2 fire 1 A"}},
    {"SwitchingOnAgainEndsIdleAtFirstClip", 5, {{'A', 10.0f}, {'x'}, {'.'}, {'A', 12.0f}},
     {"t0 fire 3", "t0 fire 0 A", "t3 fire 3", "t3 fire 0 A"}},
};

class HistoryStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(HistoryStateTest, EntriesAndTriggersInOrder) {
  const StateCase& c = GetParam();
  LogSettings settings;
  settings.idleTimeout = c.idleTimeout;
  HistoryHarness h(settings);
  for (std::size_t i = 0; i < c.ticks.size(); ++i) {
    h.recorder.tick = static_cast<int>(i);
    h.clock.AdvanceSeconds(0.5);
    const Tick& t = c.ticks[i];
    h.channel->MarkActive(t.what != 'x');
    h.Show(t.what == 'A' ? 1 : t.what == 'B' ? 2 : 0, t.position);
    h.history.StepAll();
  }
  EXPECT_EQ(h.recorder.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(StateTable, HistoryStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryStep, TimeoutClearsAnnouncedSerialSoTheClipIsAnnouncedAgain) {
  HistoryHarness h;
  h.channel->MarkActive(true);
  h.channel->Recognition().AnnouncedSerial = 1;
  h.Show(1, 10.0f);
  h.history.Step(0);
  h.Show(0, 0);
  // The first of these steps starts the silence clock.
  for (int i = 0; i < 11; ++i) {
    h.clock.AdvanceSeconds(0.5);
    h.history.Step(0);
  }
  EXPECT_EQ(h.channel->Recognition().AnnouncedSerial, 1) << "cleared at exactly the timeout";
  h.clock.AdvanceSeconds(0.5);
  h.history.Step(0);
  EXPECT_EQ(h.channel->Recognition().AnnouncedSerial, kNoClipSerial);
}

TEST(HistoryStep, EntryIsDatedByFirstDetectionAndTriggersCarryTheirPlaceholders) {
  HistoryHarness h;
  h.channel->MarkActive(true);
  h.Show(1, 10.4f);
  const DateTime firstSeen = h.clock.now;
  h.history.Step(0);
  h.clock.AdvanceSeconds(3);
  h.Show(1, 13.4f);
  h.history.Step(0);
  h.history.Flush(0);

  ASSERT_EQ(h.recorder.lines.size(), 1u);
  EXPECT_EQ(h.recorder.lines[0].kind, ActivityKind::HistoryEntry);
  EXPECT_EQ(h.recorder.lines[0].time, firstSeen);

  ASSERT_EQ(h.recorder.fired.size(), 3u);
  const auto keys = [](const PlaceholderList& list) {
    std::vector<std::string> k;
    for (const auto& p : list) k.push_back(p.first);
    return k;
  };
  const auto& detected = h.recorder.fired[1];
  EXPECT_EQ(detected.trigger, kTriggerSongDetected);
  EXPECT_EQ(keys(detected.placeholders),
            (std::vector<std::string>{"%title", "%position", "%date", "%time", "%channel"}));
  EXPECT_EQ(detected.placeholders[1].second, "0:10");
  EXPECT_EQ(detected.placeholders[4].second, "Line In");

  const auto& logged = h.recorder.fired[2];
  EXPECT_EQ(logged.trigger, kTriggerSongLogged);
  EXPECT_EQ(keys(logged.placeholders),
            (std::vector<std::string>{"%title", "%begin", "%end", "%duration", "%date", "%time", "%channel"}));
  EXPECT_EQ(logged.placeholders[1].second, "0:09");  // 10.4 - 1.5 = 8.9
  EXPECT_EQ(logged.placeholders[2].second, "0:14");  // 13.4 + 0.3 = 13.7

  // The same entry in numbers, for front ends with their own layout.
  ASSERT_EQ(h.recorder.entries.size(), 1u);
  EXPECT_EQ(h.recorder.entries[0].firstDetectedAt, firstSeen);
  EXPECT_EQ(h.recorder.entries[0].begin, 9);
  EXPECT_EQ(h.recorder.entries[0].end, 14);
  EXPECT_EQ(h.recorder.entries[0].duration, 5);
  EXPECT_EQ(h.recorder.entries[0].channel, "Line In");
}

TEST(HistoryStep, ClipStartingAgainIsReportedAsANewClip) {
  HistoryHarness h;
  h.channel->MarkActive(true);
  // First play: matched from 2 s to 20 s of the clip.
  const DateTime firstPlay = h.clock.now;
  for (int i = 0; i <= 36; ++i) {
    h.Show(1, 2.0f + 0.5f * static_cast<float>(i));
    h.history.Step(0);
    h.clock.AdvanceSeconds(0.5);
  }
  // Two seconds without a match, then the clip again from 1 s to 9 s.
  h.Show(0, 0);
  for (int i = 0; i < 4; ++i) {
    h.history.Step(0);
    h.clock.AdvanceSeconds(0.5);
  }
  const DateTime secondPlay = h.clock.now;
  for (int i = 0; i <= 16; ++i) {
    h.Show(1, 1.0f + 0.5f * static_cast<float>(i));
    h.history.Step(0);
    h.clock.AdvanceSeconds(0.5);
  }
  h.history.Flush(0);

  ASSERT_EQ(h.recorder.entries.size(), 2u) << ::testing::PrintToString(h.recorder.events);
  EXPECT_EQ(h.recorder.entries[0].firstDetectedAt, firstPlay);
  EXPECT_EQ(h.recorder.entries[0].begin, 0);  // 2.0 - 1.5 rounds to the even 0
  EXPECT_EQ(h.recorder.entries[0].end, 20);
  EXPECT_EQ(h.recorder.entries[0].duration, 20);
  EXPECT_EQ(h.recorder.entries[1].firstDetectedAt, secondPlay);
  EXPECT_EQ(h.recorder.entries[1].begin, 0);
  EXPECT_EQ(h.recorder.entries[1].end, 9);
  EXPECT_EQ(h.recorder.entries[1].duration, 9);

  std::vector<int> triggers;
  for (const auto& f : h.recorder.fired) triggers.push_back(f.trigger);
  EXPECT_EQ(triggers, (std::vector<int>{kTriggerIdleEnd, kTriggerSongDetected, kTriggerSongLogged,
                                        kTriggerSongDetected, kTriggerSongLogged}));
  const auto& again = h.recorder.fired[3].placeholders;
  ASSERT_EQ(again.size(), 5u);
  EXPECT_EQ(again[0].second, "A");
  EXPECT_EQ(again[1].second, "0:01");
  EXPECT_EQ(again[3].second, HistoryTimeText(secondPlay));
}

TEST(HistoryDestroy, WritesPendingClipOnceAndIgnoresLaterSwitchOff) {
  HistoryHarness h;
  h.channel->MarkActive(true);
  h.Show(1, 10.0f);
  h.history.Step(0);
  h.clock.AdvanceSeconds(3);
  h.Show(1, 13.0f);
  h.history.Step(0);

  h.history.Destroy();
  EXPECT_EQ(h.recorder.lines.size(), 1u);
  h.channel->MarkActive(false);
  h.history.Flush(0);
  h.history.Step(0);
  EXPECT_EQ(h.recorder.lines.size(), 1u);
}

}  // namespace
}  // namespace kaz::test
