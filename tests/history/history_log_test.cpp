#include "history/history_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "history/history_fixture.h"
#include "history/history_format.h"

namespace kaz::test {
namespace {

// One timer tick: what the channel shows at it. 'A', 'B': that clip matched
// at `position`, the matched audio heard `start` + `position` seconds after
// the clock's start: `start` is when the match implies that the clip began,
// the same for every match of one play. The ticks only sample the record, so
// the matches they see may lie seconds apart. '.': silence; 'x': the channel
// is switched off (its record emptied).
struct Tick {
  char what;
  float position = 0;
  float start = 0;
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
    // An older match of the play, heard 2.9 s earlier, comes last; the
    // entry's end then lies before its begin.
    {"SmallStepBackKeepsOneEntryShowingZeroDuration", 5, {{'A', 60.0f}, {'A', 57.1f}, {'B', 40.0f}},
     {"t0 fire 3", "t0 fire 0 A", "t2 entry A [0:58 - 0:57] (0:00)", "t2 fire 1 A", "t2 fire 0 B"}},
    {"StepBackOfExactlyThreeSecondsKeepsOneEntry", 5, {{'A', 10.0f}, {'A', 14.0f}, {'A', 11.0f}, {'A', 16.0f}, {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t4 entry A [0:08 - 0:16] (0:08)", "t4 fire 1 A"}},
    {"MatchesFarApartOnOneAlignmentKeepOneEntry", 5, {{'A', 10.0f}, {'A', 12.0f}, {'A', 40.0f}, {'A', 42.0f}, {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t4 entry A [0:08 - 0:42] (0:34)", "t4 fire 1 A"}},
    // Played to 13 s, 2 s of silence, then again from the start: two plays.
    {"ClipPlayedAgainAfterShortGapIsTwoEntries", 5,
     Join({{{'A', 1.0f}, {'A', 5.0f}, {'A', 9.0f}, {'A', 13.0f}}, Silence(4),
           {{'A', 0.5f, 14}, {'A', 4.0f, 14}, {'A', 8.0f, 14}, {'x'}}}),
     {"t0 fire 3", "t0 fire 0 A", "t8 entry A [0:00 - 0:13] (0:13)", "t8 fire 1 A", "t8 fire 0 A",
      "t11 entry A [0:00 - 0:08] (0:08)", "t11 fire 1 A"}},
    // The record may go on showing the last match through a short gap, so the
    // clip never leaves it between the two plays.
    {"ClipPlayedAgainWithoutSilenceBetweenIsTwoEntries", 5,
     {{'A', 10.0f}, {'A', 14.0f}, {'A', 14.0f}, {'A', 14.0f}, {'A', 2.0f, 15}, {'A', 6.0f, 15}, {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t4 entry A [0:08 - 0:14] (0:06)", "t4 fire 1 A", "t4 fire 0 A",
      "t6 entry A [0:00 - 0:06] (0:06)", "t6 fire 1 A"}},
    // The match at 12 s is an older one (heard before 14 s was); a play that
    // begins after the latest match is a new play ...
    {"StepBackFromLatestMatchIsANewPlay", 5, {{'A', 10.0f}, {'A', 14.0f}, {'A', 12.0f}, {'A', 8.5f, 15},
                                              {'A', 12.0f, 15}, {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t3 entry A [0:08 - 0:12] (0:04)", "t3 fire 1 A", "t3 fire 0 A",
      "t5 entry A [0:07 - 0:12] (0:05)", "t5 fire 1 A"}},
    // ... one that would begin before it is a jump inside the play: it
    // neither splits nor extends the entry.
    {"StepBackStartingBeforeTheLatestMatchIsNoNewPlay", 5, {{'A', 10.0f}, {'A', 14.0f}, {'A', 12.0f},
                                                            {'A', 8.5f, 13}, {'A', 9.0f, 13}, {'x'}},
     {"t0 fire 3", "t0 fire 0 A", "t5 entry A [0:08 - 0:12] (0:04)", "t5 fire 1 A"}},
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

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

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
    h.Show(t.what == 'A' ? 1 : t.what == 'B' ? 2 : 0, t.position,
           FakeClock::kStart + static_cast<double>(t.start + t.position) / kSecondsPerDay);
    h.history.StepAll();
  }
  EXPECT_EQ(h.recorder.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(StateTable, HistoryStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Plays as the engine reports them, one record per tick of 0.5 s, each heard
// at its tick.
struct Stretch {
  // 'A': clip A plays; '.': silence; 'x': the channel is switched off.
  char what;
  // Where in the clip the stretch begins, and for how long it plays.
  float from;
  float seconds;
  // How far ahead of the place that plays the engine matches (a repeated
  // passage elsewhere in the clip).
  float shift = 0;
  // How fast the clip plays.
  float speed = 1;
};

std::vector<Stretch> Alternating(float from, float seconds, float shift) {
  std::vector<Stretch> ticks;
  for (float t = 0; t < seconds; t += 0.5f) ticks.push_back({'A', from + t, 0.5f, (ticks.size() % 2) == 1 ? shift : 0});
  return ticks;
}

std::vector<Stretch> Then(std::initializer_list<std::vector<Stretch>> parts) {
  std::vector<Stretch> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct PlayCase {
  const char* name;
  std::vector<Stretch> stretches;
  // The entries' activity lines, in order.
  std::vector<std::string> entries;
  // How often "Song Detected" fires.
  int detected;
};

// Feeds the stretches through the history, then switches the channel off.
std::vector<std::string> Play(HistoryHarness& h, const std::vector<Stretch>& stretches) {
  for (const Stretch& s : stretches) {
    const int ticks = static_cast<int>(std::lround(s.seconds / 0.5f));
    for (int k = 0; k < ticks; ++k) {
      h.channel->MarkActive(s.what != 'x');
      const float position = s.from + s.speed * 0.5f * static_cast<float>(k) + s.shift;
      h.Show(s.what == 'A' ? 1 : 0, position);
      h.history.StepAll();
      h.clock.AdvanceSeconds(0.5);
    }
  }
  h.channel->MarkActive(false);
  h.history.StepAll();
  std::vector<std::string> lines;
  for (const auto& line : h.recorder.lines) lines.push_back(line.text);
  return lines;
}

const std::vector<PlayCase> kPlayCases = {
    {"SteadyPlay", {{'A', 10, 20}}, {"A [0:08 - 0:30] (0:22)"}, 1},
    // Music that repeats itself: for 3 s the match lies on the same passage
    // 14 s further on, then comes back.
    {"JumpForwardAndBackIsOnePlay", {{'A', 294.5f, 10}, {'A', 304.5f, 3, 14}, {'A', 307.5f, 4.5f}},
     {"A [4:53 - 5:12] (0:19)"}, 1},
    // Held there for 5 s, long enough to be taken for a skip, until the
    // match comes back.
    {"LongerJumpForwardAndBackIsOnePlay", {{'A', 294.5f, 10}, {'A', 304.5f, 5, 14}, {'A', 309.5f, 3}},
     {"A [4:53 - 5:12] (0:19)"}, 1},
    {"MatchSwingingBetweenTwoPassagesIsOnePlay", Then({{{'A', 294.5f, 10}}, Alternating(304.5f, 5, 14)}),
     {"A [4:53 - 5:09] (0:16)"}, 1},
    // A jump that the play ends on, too short to trust.
    {"JumpAtTheEndAddsNothing", {{'A', 60, 10}, {'A', 70, 3, 14}}, {"A [0:58 - 1:10] (0:12)"}, 1},
    // The play skipped from 13 s to 31 s and went on there: the entry ends
    // where the play did, and lasts as long as it was heard.
    {"SkipThatHoldsTakesTheEntryOver", {{'A', 3, 10}, {'A', 31, 12}}, {"A [0:02 - 0:43] (0:24)"}, 1},
    // The first match was a passage that only resembled the clip's place.
    {"FirstMatchOffThePlayIsDropped", {{'A', 10, 0.5f}, {'A', 40.5f, 15}}, {"A [0:39 - 0:55] (0:16)"}, 1},
    {"PlayedAgainAfterItWasHeardIsTwoPlays", {{'A', 1, 12}, {'.', 0, 2}, {'A', 1, 8}},
     {"A [0:00 - 0:13] (0:13)", "A [0:00 - 0:09] (0:09)"}, 2},
    {"PlayedAgainRightAfterItWasHeardIsTwoPlays", {{'A', 5, 10}, {'A', 0.2f, 8}},
     {"A [0:04 - 0:15] (0:11)", "A [0:00 - 0:08] (0:08)"}, 2},
    // Played 3 % fast: one play, lasting the time it was heard.
    {"PlayedFastIsOnePlayLastingTheTimeHeard", {{'A', 10, 60, 0, 1.03f}}, {"A [0:08 - 1:12] (1:02)"}, 1},
};

void PrintTo(const PlayCase& c, std::ostream* out) { *out << c.name; }

class HistoryPlayTest : public ::testing::TestWithParam<PlayCase> {};

TEST_P(HistoryPlayTest, EntriesFollowTheAlignmentThatHolds) {
  const PlayCase& c = GetParam();
  HistoryHarness h;
  EXPECT_EQ(Play(h, c.stretches), c.entries);
  int detected = 0;
  for (const auto& f : h.recorder.fired) detected += f.trigger == kTriggerSongDetected ? 1 : 0;
  EXPECT_EQ(detected, c.detected);
}

INSTANTIATE_TEST_SUITE_P(Plays, HistoryPlayTest, ::testing::ValuesIn(kPlayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A clip that is in no collection, matched at low integrity to another: the
// places of the matches wander through the other clip.
struct WanderCase {
  const char* name;
  // The matched position at each tick of 0.5 s, for 25 s.
  std::function<float(int tick)> position;
};

const std::vector<WanderCase> kWanderCases = {
    // Held for 3 s, then every pass (about two ticks) somewhere further on.
    {"JumpsAhead",
     [](int tick) {
       if (tick < 6) return 5.5f + 0.5f * static_cast<float>(tick);
       const int pass = tick / 2;
       // -2 … +12 s against the time heard, fixed pseudo-randomly per pass.
       const float offsets[] = {7, -2, 12, 3, 9, 0, 11, -1, 6, 10, 2, 8, 5};
       float ahead = 0;
       for (int p = 3; p <= pass; ++p) ahead += offsets[p % 13];
       return 5.5f + 0.5f * static_cast<float>(tick) + ahead;
     }},
    // Running through the other clip half again as fast as it plays.
    {"RunsFast", [](int tick) { return 5.5f + 0.75f * static_cast<float>(tick); }},
};

void PrintTo(const WanderCase& c, std::ostream* out) { *out << c.name; }

class HistoryWanderTest : public ::testing::TestWithParam<WanderCase> {};

TEST_P(HistoryWanderTest, EntryClaimsNoMoreThanTheTimeHeard) {
  HistoryHarness h;
  h.channel->MarkActive(true);
  constexpr int kTicks = 50;
  for (int tick = 0; tick < kTicks; ++tick) {
    h.Show(1, GetParam().position(tick));
    h.history.StepAll();
    h.clock.AdvanceSeconds(0.5);
  }
  h.channel->MarkActive(false);
  h.history.StepAll();
  // From the first to the last match, plus the audio of one match.
  const double heard = 0.5 * (kTicks - 1) + HistoryLog::kWindowSeconds;
  ASSERT_EQ(h.recorder.entries.size(), 1u) << ::testing::PrintToString(h.recorder.events);
  const HistoryEntry& entry = h.recorder.entries[0];
  EXPECT_LE(entry.duration, heard) << h.recorder.lines[0].text;
  EXPECT_LE(entry.end - entry.begin, heard) << h.recorder.lines[0].text;
  EXPECT_GE(entry.duration, 2) << h.recorder.lines[0].text;
}

INSTANTIATE_TEST_SUITE_P(Wanders, HistoryWanderTest, ::testing::ValuesIn(kWanderCases),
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
