/*
 * Builds artificial radio streams in which chosen pieces recur, runs their keys through a
 * ClipDiscoverer, and compares the events and the stored clips with the places where the pieces
 * were put. Most tests go through Discover, which feeds a fresh discoverer and keeps it beside its
 * events. Tests that must act between steps, or that use one discoverer for several streams, drive
 * it themselves: StartStretch, then AddKeys, then Finish. Times within a stream are in seconds,
 * while DateTime values count days. Several tests end with the same input under the opposite
 * condition, to show that a result of nothing found is not empty by accident.
 */
#include "discover/clip_discoverer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <memory>

#include "discover/discovery_cache_file.h"
#include "discovery_stream.h"

namespace kaz {
namespace {

using test_support::DiscoverAll;
using test_support::DiscoveryStream;
using Kind = DiscoveryEvent::Kind;

// In seconds, on either side. At 11025 Hz and 128 samples a key this is about 43 keys. A length
// may be out by twice as much, since its two edges can err in opposite directions.
constexpr double kEdgeTolerance = 0.5;

// Owns the discoverer together with its events, because the tests look up clips by the ids in
// those events. References to clips are good only while the Outcome lives.
struct Outcome {
  std::unique_ptr<ClipDiscoverer> discoverer;
  std::vector<DiscoveryEvent> events;

  int Count(Kind kind) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [kind](const DiscoveryEvent& e) { return e.kind == kind; }));
  }
};

// `start` is the DateTime of the stream's first sample, in days. The keys are computed from the
// whole stream first and then delivered in steps of 32, about 0.37 s of audio each, so a time of
// discovery can only be as fine as that.
Outcome Discover(const DiscoveryStream& stream, const DiscoverySettings& settings = {}, DateTime start = 45000.0) {
  Outcome outcome;
  outcome.discoverer = std::make_unique<ClipDiscoverer>(settings);
  const auto keys = stream.Keys();
  outcome.events = DiscoverAll(*outcome.discoverer, keys, start);
  return outcome;
}

// The parts of the stream with a label, in order.
std::vector<DiscoveryStream::Part> PartsOf(const DiscoveryStream& stream, const std::string& label) {
  std::vector<DiscoveryStream::Part> parts;
  for (const auto& part : stream.Parts())
    if (part.label == label) parts.push_back(part);
  return parts;
}

// `begin` and `end` are seconds from the start of the stream, the same scale as
// DiscoveryStream::Part. The sample positions of the play are converted to it before comparing.
void ExpectEdges(const ClipPlay& play, double begin, double end) {
  EXPECT_NEAR(DiscoveryStream::Seconds(play.beginSample), begin, kEdgeTolerance);
  EXPECT_NEAR(DiscoveryStream::Seconds(play.endSample), end, kEdgeTolerance);
}

// A clip heard twice among music heard once: found when its second play
// ends, both plays with their edges; nothing else is found.
struct LengthCase {
  const char* name;
  double clipSeconds;
};

// The lengths lie inside the default limits, which this suite leaves as they are.
class ClipWithinLimits : public ::testing::TestWithParam<LengthCase> {};

// With the 4 s jingle the plays lie at 25 to 29 s and 59 to 63 s, and the input ends at 83 s. The
// three pieces of music have seeds of their own, so the clip is the one thing that recurs.
TEST_P(ClipWithinLimits, IsFoundAtItsSecondPlayWithItsEdges) {
  DiscoveryStream stream;
  stream.AddMusic(101, 25);
  stream.AddClip(7, GetParam().clipSeconds, "clip");
  stream.AddMusic(102, 30);
  stream.AddClip(7, GetParam().clipSeconds, "clip");
  stream.AddMusic(103, 20);
  const Outcome outcome = Discover(stream);

  ASSERT_EQ(outcome.events.size(), 1u);
  EXPECT_EQ(outcome.events[0].kind, Kind::Found);
  // The lookup can give null, so it is asserted before use, as is the number of plays before they
  // are indexed.
  const DiscoveredClip* clip = outcome.discoverer->FindClip(outcome.events[0].clipId);
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->PlayCount(), 2);
  // The parts come in stream order, so the expected edges pair up with the clip's plays only if
  // those are kept oldest first.
  const auto plays = PartsOf(stream, "clip");
  ExpectEdges(clip->plays[0], plays[0].begin, plays[0].end);
  ExpectEdges(clip->plays[1], plays[1].begin, plays[1].end);
  EXPECT_NEAR(clip->Seconds(), GetParam().clipSeconds, 2 * kEdgeTolerance);
  // Found when the second play is over, not at the end of the input.
  EXPECT_LT((clip->discoveredAt - 45000.0) * kSecondsPerDay, plays[1].end + 2.0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ClipWithinLimits,
                         ::testing::Values(LengthCase{"Jingle", 4.0}, LengthCase{"Advert", 15.0},
                                           LengthCase{"NearTheLongest", 55.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Generated music repeats its chords, bass and drums every few bars; heard
// once, none of that is a clip.
TEST(ClipDiscoverer, MusicHeardOnceGivesNoClip) {
  DiscoveryStream stream;
  // Six pieces of 50 s give 300 s of input, far more than one clip length, so repeats inside a
  // piece have room to match each other.
  for (std::uint64_t seed = 200; seed < 206; ++seed) stream.AddMusic(seed, 50);
  const Outcome outcome = Discover(stream);
  EXPECT_TRUE(outcome.events.empty());
  EXPECT_TRUE(outcome.discoverer->Clips().empty());
}

// The clip is heard twice in every case, so only its length against the two limits can keep it
// from being found.
struct LimitCase {
  const char* name;
  double clipSeconds;
  double shortest;
  double longest;
};

class ClipOutsideLimits : public ::testing::TestWithParam<LimitCase> {};

// A clip that is too long must give no event at all: the 70 s case also rules out that its first
// 60 s are offered as a clip.
TEST_P(ClipOutsideLimits, IsNoClip) {
  const LimitCase& c = GetParam();
  DiscoveryStream stream;
  stream.AddMusic(111, 15);
  stream.AddClip(9, c.clipSeconds, "clip");
  stream.AddMusic(112, 20);
  stream.AddClip(9, c.clipSeconds, "clip");
  stream.AddMusic(113, 15);
  // Both limits are set in every case, so the results don't hang on the defaults. RaisedShortest
  // shows this best: 8 s would pass a limit of 3 s but not the 10 s set here.
  DiscoverySettings settings;
  settings.shortestSeconds = c.shortest;
  settings.longestSeconds = c.longest;
  EXPECT_TRUE(Discover(stream, settings).events.empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, ClipOutsideLimits,
                         ::testing::Values(LimitCase{"ShorterThanTheShortest", 2.0, 3.0, 60.0},
                                           LimitCase{"LongerThanTheLongest", 70.0, 3.0, 60.0},
                                           LimitCase{"RaisedShortest", 8.0, 10.0, 60.0},
                                           LimitCase{"LoweredLongest", 25.0, 3.0, 20.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The clip would be found by its two plays of 12 s, but its keys are handed over as not to be
// used.
TEST(ClipDiscoverer, KeysOfANamedFingerprintTakeNoPart) {
  DiscoveryStream stream;
  stream.AddMusic(121, 15);
  stream.AddClip(11, 12, "named");
  stream.AddMusic(122, 20);
  stream.AddClip(11, 12, "named");
  stream.AddMusic(123, 10);
  const auto keys = stream.Keys();
  // The caller marks the keys of the named clip's plays.
  auto keyOf = [](double seconds) {
    // Turns a time into a key index by reversing the rule that key k is centred on sample
    // kFirstCentre + 128 k. Times before the first centre would give a negative number, which must
    // not be cast to an unsigned type, hence the lower bound of 0. A 12 s part spans about 1034
    // keys.
    return static_cast<std::size_t>(std::max(0.0, (seconds * DiscoveryStream::kRate - DiscoveryStream::kFirstCentre) / 128));
  };
  ClipDiscoverer discoverer{DiscoverySettings{}};
  std::vector<DiscoveryEvent> events = discoverer.StartStretch(45000.0, DiscoveryStream::kFirstCentre);
  std::size_t at = 0;
  // The parts follow each other without gaps, so each one starts at the key where the last one
  // ended. Marked keys are passed on with false rather than left out, which keeps the run of keys
  // unbroken.
  for (const auto& part : stream.Parts()) {
    // The time of a part's end can map to an index past the last key, and subspan must not reach
    // beyond the keys.
    const std::size_t end = std::min(keys.size(), keyOf(part.end));
    auto found = discoverer.AddKeys(std::span(keys).subspan(at, end - at), part.label != "named");
    events.insert(events.end(), found.begin(), found.end());
    at = end;
  }
  // Finish can return events as well, so they are collected before the check that there were none.
  auto last = discoverer.Finish();
  events.insert(events.end(), last.begin(), last.end());
  EXPECT_TRUE(events.empty());

  // The same stream without the marks finds the clip.
  ClipDiscoverer unmarked{DiscoverySettings{}};
  EXPECT_EQ(DiscoverAll(unmarked, keys).size(), 1u);
}

// The plays begin at 15, 35, 55 and 75 s. The first gives no event, the second gives Found, and
// the last two give PlayedAgain, so four plays make three events.
TEST(ClipDiscoverer, ThirdAndFourthPlaysAreCounted) {
  DiscoveryStream stream;
  stream.AddMusic(131, 15);
  for (int play = 0; play < 4; ++play) {
    stream.AddClip(13, 8, "clip");
    stream.AddMusic(132 + static_cast<std::uint64_t>(play), 12);
  }
  const Outcome outcome = Discover(stream);
  EXPECT_EQ(outcome.Count(Kind::Found), 1);
  EXPECT_EQ(outcome.Count(Kind::PlayedAgain), 2);
  ASSERT_EQ(outcome.discoverer->Clips().size(), 1u);
  // The clips are held by id, and with exactly one of them the first entry is the clip. The size
  // is asserted first because an empty container has no first entry.
  const DiscoveredClip& clip = outcome.discoverer->Clips().begin()->second;
  ASSERT_EQ(clip.PlayCount(), 4);
  const auto plays = PartsOf(stream, "clip");
  for (int i = 0; i < 4; ++i) ExpectEdges(clip.plays[static_cast<std::size_t>(i)], plays[static_cast<std::size_t>(i)].begin, plays[static_cast<std::size_t>(i)].end);
}

// A song whose second play ends 10 s earlier: the clip is the part both
// plays share, and a later full play counts as a play of it.
TEST(ClipDiscoverer, ASongThatEndsEarlierKeepsTheSharedPart) {
  // The plays lie at 10 to 40 s, 55 to 75 s and 90 to 120 s. All begin at the start of the same
  // piece, so they have its first 20 s in common.
  DiscoveryStream stream;
  stream.AddMusic(141, 10);
  stream.AddClip(17, 30, "song");
  stream.AddMusic(142, 15);
  stream.AddClip(17, 20, "song");
  stream.AddMusic(143, 15);
  stream.AddClip(17, 30, "song");
  stream.AddMusic(144, 10);
  const Outcome outcome = Discover(stream);
  ASSERT_EQ(outcome.discoverer->Clips().size(), 1u);
  const DiscoveredClip& clip = outcome.discoverer->Clips().begin()->second;
  EXPECT_NEAR(clip.Seconds(), 20.0, 2 * kEdgeTolerance);
  ASSERT_EQ(clip.PlayCount(), 3);
  const auto plays = PartsOf(stream, "song");
  for (int i = 0; i < 3; ++i) {
    // The expected end is the beginning plus 20 s, not the end of the part: the full plays count
    // only as far as the shared section, so the first one must end at 30 s instead of 40 s.
    ExpectEdges(clip.plays[static_cast<std::size_t>(i)], plays[static_cast<std::size_t>(i)].begin,
                plays[static_cast<std::size_t>(i)].begin + 20.0);
  }
}

// The reverse order: two full plays make a 30 s clip; a later play that ends
// 10 s earlier leaves the clip with the part all plays share.
TEST(ClipDiscoverer, ALaterShorterPlayShrinksTheClip) {
  // The full plays lie at 10 to 40 s and 55 to 85 s, the short one at 100 to 120 s. The short one
  // must both cut the clip to 20 s and be counted, not start a second clip.
  DiscoveryStream stream;
  stream.AddMusic(151, 10);
  stream.AddClip(19, 30, "song");
  stream.AddMusic(152, 15);
  stream.AddClip(19, 30, "song");
  stream.AddMusic(153, 15);
  stream.AddClip(19, 20, "song");
  stream.AddMusic(154, 10);
  const Outcome outcome = Discover(stream);
  ASSERT_EQ(outcome.discoverer->Clips().size(), 1u);
  const DiscoveredClip& clip = outcome.discoverer->Clips().begin()->second;
  EXPECT_NEAR(clip.Seconds(), 20.0, 2 * kEdgeTolerance);
  EXPECT_EQ(clip.PlayCount(), 3);
}

// The gap is the music between the end of the first play and the start of the second, so it is the
// least age of the first play's keys when the clip returns.
struct ExpiryCase {
  const char* name;
  double gapSeconds;
  double expirySeconds;
  bool found;
};

class Expiry : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(Expiry, KeysOlderThanTheExpiryAreForgotten) {
  const ExpiryCase& c = GetParam();
  DiscoveryStream stream;
  stream.AddMusic(161, 5);
  stream.AddClip(21, 6, "clip");
  stream.AddMusic(162, c.gapSeconds);
  stream.AddClip(21, 6, "clip");
  stream.AddMusic(163, 5);
  DiscoverySettings settings;
  settings.expirySeconds = c.expirySeconds;
  const Outcome outcome = Discover(stream, settings);
  EXPECT_EQ(outcome.Count(Kind::Found), c.found ? 1 : 0);
  // Bounds the cache whether or not the clip was found. In the 70 s case the stream has about 7900
  // keys while 60 s hold about 5170, so old keys must really have been removed. The shorter stream
  // stays under the bound anyway.
  EXPECT_LE(outcome.discoverer->Cache().Size(), static_cast<std::uint64_t>(SecondsToKeys(c.expirySeconds) + 1));
}

INSTANTIATE_TEST_SUITE_P(Gaps, Expiry,
                         ::testing::Values(ExpiryCase{"WithinTheExpiry", 20.0, 60.0, true},
                                           ExpiryCase{"BeyondTheExpiry", 70.0, 60.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first play at 10:59:40 local time, the second after 11:00.
DateTime LocalTime(int hour, int minute, int second) {
  // The fields count from 1900 and from month 0, so this is 14 May 2024. The value of -1 for
  // tm_isdst lets mktime work out whether summer time applies, so the hour given is the hour on
  // the local clock, wherever the test runs.
  std::tm local{};
  local.tm_year = 124;
  local.tm_mon = 4;
  local.tm_mday = 14;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return ToDateTime(std::chrono::system_clock::from_time_t(std::mktime(&local)));
}

struct ScheduleCase {
  const char* name;
  bool enabled;
  bool hour10;
  bool hour11;
  bool found;
};

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

// The change of hour falls into the music, 9 s after the first play ends and 11 s before the
// second begins. Each play therefore belongs wholly to one hour, and switching one hour off
// removes exactly one play.
TEST_P(Schedule, OnlyKeysOfScheduledHoursEnter) {
  const ScheduleCase& c = GetParam();
  DiscoveryStream stream;
  stream.AddMusic(171, 5);
  stream.AddClip(23, 6, "clip");  // 10:59:45 … 10:59:51
  stream.AddMusic(172, 20);
  stream.AddClip(23, 6, "clip");  // 11:00:11 …
  stream.AddMusic(173, 5);
  DiscoverySettings settings;
  settings.scheduleEnabled = c.enabled;
  // All hours are cleared first, so only 10 and 11 can be on. ScheduleOff leaves every hour off
  // and still expects the clip, which shows that the hours don't matter while the schedule is
  // disabled.
  settings.hours.fill(false);
  settings.hours[10] = c.hour10;
  settings.hours[11] = c.hour11;
  const Outcome outcome = Discover(stream, settings, LocalTime(10, 59, 40));
  EXPECT_EQ(outcome.Count(Kind::Found), c.found ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Hours, Schedule,
                         ::testing::Values(ScheduleCase{"BothHours", true, true, true, true},
                                           ScheduleCase{"SecondPlayOffHours", true, true, false, false},
                                           ScheduleCase{"FirstPlayOffHours", true, false, true, false},
                                           ScheduleCase{"ScheduleOff", false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Feeds the keys by hand instead of through DiscoverAll, because Ignore has to be called between
// two steps, while three more plays are still to come.
TEST(ClipDiscoverer, AnIgnoredClipIsNeverOfferedAgain) {
  DiscoveryStream stream;
  stream.AddMusic(181, 8);
  for (int play = 0; play < 5; ++play) {
    stream.AddClip(29, 7, "clip");
    stream.AddMusic(182 + static_cast<std::uint64_t>(play), 10);
  }
  const auto keys = stream.Keys();
  ClipDiscoverer discoverer{DiscoverySettings{}};
  std::vector<DiscoveryEvent> events = discoverer.StartStretch(45000.0, DiscoveryStream::kFirstCentre);
  std::size_t ignoredAfter = 0;
  int found = 0;
  for (std::size_t i = 0; i < keys.size(); i += 32) {
    for (const DiscoveryEvent& e : discoverer.AddKeys(std::span(keys).subspan(i, std::min<std::size_t>(32, keys.size() - i)))) {
      events.push_back(e);
      // The user deletes the clip as soon as it is offered.
      if (e.kind == Kind::Found) {
        ++found;
        ASSERT_TRUE(discoverer.Ignore(e.clipId));
        // Remembers how many events there were up to the offer, so that any event added by a later
        // step shows as a difference.
        ignoredAfter = events.size();
      }
    }
  }
  discoverer.Finish();
  // Without this check the comparison below would also hold if the clip had never been offered,
  // with both numbers 0.
  ASSERT_GT(ignoredAfter, 0u);
  EXPECT_EQ(found, 1) << "plays 3 to 5 offered the clip again";
  EXPECT_EQ(events.size(), ignoredAfter);
  EXPECT_TRUE(discoverer.Clips().empty());
  EXPECT_EQ(discoverer.Ignored().Clips().size(), 1u);
  // An id that belongs to no clip is refused with false.
  EXPECT_FALSE(discoverer.Ignore(12345));
}

// Plays heard after the first two have left the cache still count: new
// keys are matched against the clips found, not only against the cache.
TEST(ClipDiscoverer, APlayAfterTheCacheForgotTheFirstTwoCounts) {
  // The plays lie at 5 to 13 s, 23 to 31 s and 91 to 99 s. When the third begins, the second has
  // been over for 60 s, well beyond the expiry of 40 s, so only the stored clip can match it.
  DiscoveryStream stream;
  stream.AddMusic(191, 5);
  stream.AddClip(31, 8, "clip");
  stream.AddMusic(192, 10);
  stream.AddClip(31, 8, "clip");
  stream.AddMusic(193, 60);
  stream.AddClip(31, 8, "clip");
  stream.AddMusic(194, 5);
  DiscoverySettings settings;
  settings.expirySeconds = 40;
  const Outcome outcome = Discover(stream, settings);
  EXPECT_EQ(outcome.Count(Kind::Found), 1);
  EXPECT_EQ(outcome.Count(Kind::PlayedAgain), 1);
  ASSERT_EQ(outcome.discoverer->Clips().size(), 1u);
  const DiscoveredClip& clip = outcome.discoverer->Clips().begin()->second;
  ASSERT_EQ(clip.PlayCount(), 3);
  const auto plays = PartsOf(stream, "clip");
  ExpectEdges(clip.plays[2], plays[2].begin, plays[2].end);
}


// The program starts again: the cache comes back from its file and the clips
// found before are adopted. The clip's next play is counted, not found anew.
TEST(ClipDiscoverer, AClipOfAnEarlierRunIsCountedAtItsNextPlay) {
  DiscoveryStream first;
  first.AddMusic(201, 6);
  first.AddClip(41, 8, "clip");
  first.AddMusic(202, 12);
  first.AddClip(41, 8, "clip");
  first.AddMusic(203, 6);
  const Outcome before = Discover(first);
  ASSERT_EQ(before.Count(Kind::Found), 1);
  // Refers into the discoverer held by `before`, which stays alive to the end of the test.
  const DiscoveredClip& found = before.discoverer->Clips().begin()->second;

  ClipDiscoverer after{DiscoverySettings{}};
  // The cache and the ignored clips go through the file's encoding and back, as they would between
  // two runs. The clips found are not part of it, so Adopt hands over the keys, the count and the
  // time separately.
  after.Restore(DiscoveryCacheFile::Decode(DiscoveryCacheFile::Encode(before.discoverer->Cache(), before.discoverer->Ignored())));
  const int id = after.Adopt(found.keys, found.PlayCount(), found.discoveredAt);
  ASSERT_NE(id, 0);

  DiscoveryStream second;
  second.AddMusic(204, 6);
  second.AddClip(41, 8, "clip");
  second.AddMusic(205, 6);
  // An hour later, in a stretch of its own.
  const auto events = DiscoverAll(after, second.Keys(), 45000.0 + 1.0 / 24);
  int foundAgain = 0;
  int played = 0;
  for (const DiscoveryEvent& e : events) {
    foundAgain += e.kind == Kind::Found;
    played += e.kind == Kind::PlayedAgain;
  }
  // The restored cache still holds both earlier plays, so the new one could match there too. It
  // must be credited to the adopted clip, whose count goes from 2 to 3.
  EXPECT_EQ(foundAgain, 0);
  EXPECT_EQ(played, 1);
  ASSERT_EQ(after.Clips().size(), 1u);
  EXPECT_EQ(after.FindClip(id)->PlayCount(), 3);
}

// With the clips full, a new one takes the place of the least heard clip,
// of those the oldest.
TEST(ClipDiscoverer, ANewClipBeyondTheLimitDropsTheLeastHeardOldest) {
  // Fills the discoverer to its limit with unrelated random keys, from a fixed seed so that each
  // run is the same. The lowest bit is set, so no key is 0. 400 keys are about 4.6 s of audio.
  ClipDiscoverer discoverer{DiscoverySettings{}};
  std::mt19937 random(77);
  std::vector<int> ids;
  for (int i = 0; i < ClipDiscoverer::kMaxClips; ++i) {
    std::vector<std::uint32_t> keys(400);
    for (auto& key : keys) key = random() | 1u;
    // Clips 10 and 20 were heard twice, the others more; 20 is older.
    const int heard = i == 10 || i == 20 ? 2 : 3 + i % 4;
    // Clip 20 is dated 100 and clip 10 is dated 210, although 10 was adopted first. This tells age
    // by date apart from age by order of adoption. The other clips have 3 to 6 plays.
    const DateTime when = i == 20 ? 100.0 : 200.0 + i;
    ids.push_back(discoverer.Adopt(std::move(keys), heard, when));
  }
  // Adopt never displaces a clip: while all places are taken it returns 0, even for one heard as
  // seldom as the least heard.
  EXPECT_EQ(discoverer.Adopt(std::vector<std::uint32_t>(400, 5u), 2, 1.0), 0) << "no room without a new clip";

  DiscoveryStream stream;
  stream.AddMusic(211, 6);
  stream.AddClip(43, 8, "clip");
  stream.AddMusic(212, 12);
  stream.AddClip(43, 8, "clip");
  stream.AddMusic(213, 6);
  const auto events = DiscoverAll(discoverer, stream.Keys());
  std::vector<Kind> kinds;
  for (const DiscoveryEvent& e : events) kinds.push_back(e.kind);
  // The order matters: the old clip is reported as gone before the new one is announced, so a
  // listener that follows the events never holds more than the limit.
  ASSERT_EQ(kinds, (std::vector<Kind>{Kind::Dropped, Kind::Found}));
  EXPECT_EQ(events[0].clipId, ids[20]);
  EXPECT_EQ(discoverer.FindClip(ids[20]), nullptr);
  // Clip 10 has just as few plays as clip 20 and survives only because it is newer.
  EXPECT_NE(discoverer.FindClip(ids[10]), nullptr);
  EXPECT_EQ(static_cast<int>(discoverer.Clips().size()), ClipDiscoverer::kMaxClips);
}

// After the cache is cleared, a clip heard once before is heard once: no clip.
TEST(ClipDiscoverer, AClearedCacheForgetsThePlaysHeardBefore) {
  // One play in a stream of 20 s. The second stream starts at 45000.01, which is 0.01 day or 864 s
  // later, so the two stretches don't overlap.
  DiscoveryStream before;
  before.AddMusic(221, 6);
  before.AddClip(45, 8, "clip");
  before.AddMusic(222, 6);
  ClipDiscoverer discoverer{DiscoverySettings{}};
  EXPECT_TRUE(DiscoverAll(discoverer, before.Keys()).empty());
  discoverer.ClearCache();
  EXPECT_EQ(discoverer.Cache().Size(), 0u);

  DiscoveryStream after;
  after.AddMusic(223, 6);
  after.AddClip(45, 8, "clip");
  after.AddMusic(224, 6);
  EXPECT_TRUE(DiscoverAll(discoverer, after.Keys(), 45000.01).empty());

  // Without the clear the same input finds it (the test's own check).
  ClipDiscoverer kept{DiscoverySettings{}};
  DiscoverAll(kept, before.Keys());
  const auto events = DiscoverAll(kept, after.Keys(), 45000.01);
  // Counts only Found events, so other kinds would not disturb the check.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const DiscoveryEvent& e) { return e.kind == Kind::Found; }), 1);
}

}  // namespace
}  // namespace kaz
