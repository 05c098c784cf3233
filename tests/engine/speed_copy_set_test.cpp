// The speed-tolerant listening: the resampler, one speed-corrected copy,
// recognition of clips played faster or slower, and the proof that with the
// option off a recording goes through the step exactly as without copies.
#include "engine/speed_copy_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "audio/speed_resampler.h"
#include "engine/match_verifier.h"
#include "engine/matching_fixture.h"
#include "engine/recognition_step.h"
#include "engine/speed_copy.h"
#include "engine/weak_bits.h"
#include "fingerprint/stream_keyer.h"
#include "support/test_signal.h"

namespace kaz {
namespace {

using test::MakeFingerprint;
using test::PcmBytes;

constexpr double kRate = 11025.0;
constexpr int kBlock = AudioChannel::kSlotSamples;
// DateTime counts in days. The fixed start lets Listen turn a detection time back into seconds of
// audio by subtracting it and multiplying by the seconds of a day.
constexpr DateTime kStart = 45300.5;

std::vector<std::int16_t> Music(std::uint64_t seed, double seconds) {
  return test_support::TestSignal(seed).Music(seconds, 11025, 1).Samples;
}

// `seconds` of `source` from `offset` on as heard when played `speed` times
// as fast as recorded.
std::vector<std::int16_t> PlayedAt(const std::vector<std::int16_t>& source, double offset, double seconds,
                                   double speed) {
  // The stretch must lie inside the source, because the iterators are not checked against its end.
  // Ten seconds heard at 1.02 take 10 * 1.02 * 11025 = 112455 source samples; converting them by 1
  // / 1.02 leaves about 110250, which is ten seconds again.
  const auto first = static_cast<std::ptrdiff_t>(offset * kRate);
  const auto count = static_cast<std::ptrdiff_t>(seconds * speed * kRate);
  const std::vector<std::int16_t> part(source.begin() + first, source.begin() + first + count);
  return SpeedResampler::Convert(part, 1.0 / speed);
}

// Counts the positions in which two keys differ, from 0 for equal keys to 32. For 0b1100 and
// 0b1010 the XOR is 0b0110, which gives 2.
int BitErrors(std::uint32_t a, std::uint32_t b) { return std::popcount(a ^ b); }

// --- Resampler ---------------------------------------------------------------------

class SpeedResamplerTest : public ::testing::TestWithParam<double> {};

TEST_P(SpeedResamplerTest, BlockByBlockGivesTheSameSamplesAsAtOnce) {
  const double speed = GetParam();
  const std::vector<std::int16_t> music = Music(5, 6.0);
  SpeedResampler resampler(speed);
  std::vector<std::int16_t> blockwise;
  for (std::size_t at = 0; at < music.size(); at += kBlock) {
    // The last piece may be shorter than a block, so the same samples go in as in the conversion
    // at once and only the cuts differ.
    const std::size_t n = std::min<std::size_t>(kBlock, music.size() - at);
    resampler.Process(std::span<const std::int16_t>(music).subspan(at, n), blockwise);
  }
  // The resampler holds back the end of the signal until it is flushed; without this call the
  // blockwise result would lack its last samples.
  resampler.Flush(blockwise);

  const std::vector<std::int16_t> whole = SpeedResampler::Convert(music, speed);
  // Exact equality proves that the place of a block boundary has no influence, so the resampler
  // has to carry its position and past samples from one call to the next.
  EXPECT_EQ(blockwise, whole);
  // The factor scales the sample count: 66150 samples at 1.03 become about 68134. Two samples of
  // play cover the rounding at the ends.
  EXPECT_NEAR(static_cast<double>(whole.size()), static_cast<double>(music.size()) * speed, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedResamplerTest, ::testing::Values(0.97, 0.99, 1.02, 1.03));

TEST(SpeedResamplerLimits, RefusesSpeedsOutsideItsRange) {
  EXPECT_THROW(SpeedResampler(0.4), std::invalid_argument);
  EXPECT_THROW(SpeedResampler(2.5), std::invalid_argument);
}

// --- One copy --------------------------------------------------------------------

// The keys of a clip played at `played` speed, heard through a copy made for
// `corrected`, compared with the clip's own keys: the lowest share of
// differing bits of a 256-key window near the end over every alignment.
double BestWindowErrorRate(double played, double corrected) {
  // The clip is longer than the part heard of it: at 1.02 the 20 seconds use up 20.4 of its 24
  // seconds, so the true alignment lies within the clip's own keys.
  const std::vector<std::int16_t> music = Music(11, 24.0);
  KeyGenerator generator;
  const std::vector<std::uint32_t> own = StreamKeyer::KeysOf(generator, music);
  const std::vector<std::int16_t> heard = PlayedAt(music, 0.0, 20.0, played);

  SpeedCopy copy(corrected, 1);
  for (std::size_t at = 0; at + kBlock <= heard.size(); at += kBlock) {
    copy.AddBlock(std::span<const std::int16_t>(heard).subspan(at, kBlock), generator);
  }
  // The newest 256 keys of the copy against every stretch of the clip's keys.
  std::vector<std::uint32_t> window;
  // RingIndex counts back from the newest key, which is 1. Starting at 256 puts the oldest key
  // first, the same order in time as the clip's keys.
  for (int back = 256; back >= 1; --back) window.push_back(copy.KeyRing()[static_cast<std::size_t>(copy.RingIndex(back))]);
  // Starts at the worst possible count, 8192 differing bits, so the first alignment always
  // replaces or equals it.
  int best = 256 * 32;
  // The end is exclusive. Beginning at 256 makes the first alignment start at own[0], and the last
  // one ends with the clip's last key.
  for (std::size_t end = window.size(); end <= own.size(); ++end) {
    int errors = 0;
    for (std::size_t j = 0; j < window.size(); ++j) errors += BitErrors(window[j], own[end - window.size() + j]);
    best = std::min(best, errors);
  }
  // As a percentage of the 8192 bits compared: 2048 differing bits give 25.
  return 100.0 * best / (256 * 32);
}

struct CopyCase {
  std::string name;
  double played;
  double corrected;
  bool lineUp;
};
// GoogleTest finds this by argument lookup and prints the case name in place of the bytes of the
// struct.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class SpeedCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SpeedCopyTest, KeysLineUpWithTheClipOnlyAtTheirOwnSpeed) {
  const CopyCase& c = GetParam();
  const double rate = BestWindowErrorRate(c.played, c.corrected);
  // Unrelated keys would differ in about half of their bits. The limits leave a gap from 25 to 35
  // percent, so a borderline rate fails either kind of case.
  if (c.lineUp) {
    EXPECT_LT(rate, 25.0);
  } else {
    EXPECT_GT(rate, 35.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeedCopyTest,
    ::testing::Values(CopyCase{"TwoPercentFasterCorrected", 1.02, 1.02, true},
                      CopyCase{"ThreePercentSlowerCorrected", 0.97, 0.97, true},
                      CopyCase{"TwoPercentFasterThroughTheSlowCopy", 1.02, 0.98, false},
                      CopyCase{"ThreePercentSlowerThroughTheFastCopy", 0.97, 1.03, false}),
    [](const auto& info) { return info.param.name; });

TEST(SpeedCopyOffsets, NewestKeyEndsWithinAFrameOfTheLastBlock) {
  KeyGenerator generator;
  SpeedCopy copy(1.03, 1);
  const std::vector<std::int16_t> music = Music(3, 5.0);
  for (std::size_t at = 0; at + kBlock <= music.size(); at += kBlock) {
    copy.AddBlock(std::span<const std::int16_t>(music).subspan(at, kBlock), generator);
  }
  // The resampler holds back a filter length and a frame needs 4096
  // samples, so the newest key ends a little before the last block does.
  EXPECT_LE(copy.ChannelOffset(1), -1);
  // One frame length is 4096 / 128 = 32 keys, which leaves the offsets -32 to -1 for the newest
  // key.
  EXPECT_GT(copy.ChannelOffset(1), -1 - 4096 / 128);
  // 30 keys further back are about 30 / 1.03 channel keys further back.
  EXPECT_NEAR(copy.ChannelOffset(31) - copy.ChannelOffset(1), -30 / 1.03, 1.0);
}

// --- Recognition ---------------------------------------------------------------

// A channel, a collection of three generated songs and everything a step
// needs; Listen plays audio into the freshly reset channel.
class SpeedListeningTest : public ::testing::Test {
 protected:
  static constexpr double kSongSeconds = 40.0;

  SpeedListeningTest() : channel(std::make_unique<test::TestChannel>(engine, memory.activity, memory.clock)) {
    // The seeds fix the indices the tests rely on: songs[0] and fingerprints[0] belong to seed 21,
    // index 1 to seed 22 and index 2 to seed 23.
    for (std::uint64_t seed : {21, 22, 23}) {
      songs.push_back(Music(seed, kSongSeconds));
      KeyGenerator keyer;
      auto fingerprint = MakeFingerprint("Song " + std::to_string(seed), StreamKeyer::KeysOf(keyer, songs.back()));
      memory.Add(fingerprint);
      fingerprints.push_back(fingerprint);
    }
  }

  // What the channel reported after one step. A detection that stays in place over several steps
  // is listed once for each of them.
  struct Heard {
    std::int64_t serial;
    double position;
    double duration;
    double heardAt;  // seconds after the audio began
  };

  // Plays the audio block by block and runs the step whenever enough is stored. The clock has to
  // stand at kStart when the audio begins, because heardAt is measured from there. Samples after
  // the last whole block are not played.
  std::vector<Heard> Listen(const std::vector<std::int16_t>& audio, bool speedTolerant) {
    copies.SpeedTolerant = speedTolerant;
    memory.clock.now = kStart;
    channel->Reset();
    RecognitionContext context{generator, memory, verifier, hits, captures, memory.activity, actions, memory.clock,
                               copies, balloonHidden};
    std::vector<Heard> heard;
    for (std::size_t at = 0; at + kBlock <= audio.size(); at += kBlock) {
      // The clock moves before the block is stored, so the block arrives at the time its last
      // sample was heard.
      memory.clock.AdvanceSeconds(kBlock / kRate);
      const std::vector<std::uint8_t> bytes = PcmBytes(std::vector<int>(audio.begin() + at, audio.begin() + at + kBlock));
      // An ASSERT would not compile here, since it returns without a value and Listen returns a
      // vector.
      EXPECT_TRUE(channel->Store(bytes.data(), bytes.size()));
      // One stored slot stays back, because the frames of a step reach beyond the slot being read.
      // With the read slot at 3, a write slot of 4 ends the loop, while 5 allows one step.
      while ((channel->ReadSlot() + 1) % AudioChannel::kSlots != channel->WriteSlot()) {
        RecognitionStep(*channel, context);
        const DetectionRecord& d = channel->Recognition().Detection;
        if (d.Serial != kNoClipSerial) {
          heard.push_back({d.Serial, d.Position, d.Duration, (d.DetectedAt - kStart) * kSecondsPerDay});
        }
      }
    }
    return heard;
  }

  // The order of these members matters: channel is constructed from engine and memory, so both
  // must be declared before it, and they also outlive it.
  test::TestMemory memory;
  test::StubChannelEngine engine;
  std::unique_ptr<test::TestChannel> channel;
  KeyGenerator generator;
  MatchVerifier verifier;
  HitTable hits;
  const std::vector<std::shared_ptr<ICaptureRecording>> captures;
  test::RecordingActions actions;
  EngineCopies copies;
  const std::atomic<bool> balloonHidden{false};
  std::vector<std::vector<std::int16_t>> songs;
  std::vector<std::shared_ptr<FingerprintData>> fingerprints;
};

struct SpeedCase {
  std::string name;
  double speed;
};
void PrintTo(const SpeedCase& c, std::ostream* out) { *out << c.name; }

// SpeedListeningTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SpeedRecognitionTest : public SpeedListeningTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedRecognitionTest, RecognisesTheClipAtItsOwnPosition) {
  const double speed = GetParam().speed;
  constexpr double kOffset = 12.0;
  // The middle song of the collection is played, so a result that merely picks the first or last
  // entry fails on the serial.
  const std::vector<Heard> heard = Listen(PlayedAt(songs[1], kOffset, 10.0, speed), true);

  ASSERT_FALSE(heard.empty());
  const IFingerprint& song = *fingerprints[1];
  for (const Heard& h : heard) {
    ASSERT_EQ(h.serial, song.Serial());
    // In the clip's own time: the clip advances `speed` seconds per second heard.
    EXPECT_NEAR(h.position, kOffset + speed * h.heardAt, 1.0) << "heard at " << h.heardAt;
    // The duration is that of the clip as recorded, whatever the speed. Each key stands for 128
    // samples, so 1000 keys would be 128000 / 11025 = 11.61 seconds.
    EXPECT_FLOAT_EQ(static_cast<float>(h.duration), static_cast<float>(song.KeyCount() * 128.0 / kRate));
  }
  // With the option on the copies exist in every case, also for the clip at its recorded speed.
  EXPECT_NE(channel->Recognition().SpeedCopies, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedRecognitionTest,
                         ::testing::Values(SpeedCase{"TwoPercentFaster", 1.02}, SpeedCase{"TwoPercentSlower", 0.98},
                                           SpeedCase{"ThreePercentFaster", 1.03},
                                           SpeedCase{"ThreePercentSlower", 0.97},
                                           SpeedCase{"HalfwayBetweenCopies", 1.015},
                                           SpeedCase{"AtRecordedSpeed", 1.0}),
                         [](const auto& info) { return info.param.name; });

class ForeignClipTest : public SpeedListeningTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(ForeignClipTest, AClipInNoCollectionGivesNothing) {
  // Seed 9001 is none of the three in the collection, so a detection at any speed would be a false
  // one. This guards against copies that add chances for a wrong match.
  const std::vector<std::int16_t> foreign = Music(9001, 30.0);
  EXPECT_TRUE(Listen(PlayedAt(foreign, 2.0, 20.0, GetParam().speed), true).empty());
}

INSTANTIATE_TEST_SUITE_P(Speeds, ForeignClipTest,
                         ::testing::Values(SpeedCase{"Slower", 0.98}, SpeedCase{"Recorded", 1.0},
                                           SpeedCase{"Faster", 1.02}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SpeedListeningTest, CopiesAreDroppedWhenTheOptionGoesOffAndOnReset) {
  const std::vector<std::int16_t> audio = PlayedAt(songs[0], 5.0, 3.0, 1.02);
  Listen(audio, true);
  ASSERT_NE(channel->Recognition().SpeedCopies, nullptr);
  // A reset alone drops the copies, with the option still on and no further step.
  channel->Reset();
  EXPECT_EQ(channel->Recognition().SpeedCopies, nullptr);

  Listen(audio, true);
  ASSERT_NE(channel->Recognition().SpeedCopies, nullptr);
  // Here the channel is not reset. Switching the option off takes effect in the next step, so one
  // more block is stored to let a step run.
  copies.SpeedTolerant = false;
  const std::vector<std::uint8_t> bytes = PcmBytes(std::vector<int>(kBlock, 0));
  ASSERT_TRUE(channel->Store(bytes.data(), bytes.size()));
  RecognitionContext context{generator, memory, verifier, hits, captures, memory.activity, actions, memory.clock,
                             copies, balloonHidden};
  RecognitionStep(*channel, context);
  EXPECT_EQ(channel->Recognition().SpeedCopies, nullptr);
}

// --- Option off: bit for bit ---------------------------------------------------------

// The step as it is without speed copies, composed of the key generator and
// the step's public stages: keys of the 32 frames, level, pass every third
// step, history, detection.
void ReferenceStep(AudioChannel& c, RecognitionContext& context) {
  KeyGenerator& generator = context.generator;
  generator.ResetEnergySum();
  // Loading the channel's state first makes frame 1 compare with the last frame of this channel's
  // previous step, whatever the generator did in between.
  generator.LoadState(c.Recognition().GeneratorState);
  const int base = c.ReadSlot() * kBlock;
  for (int i = 1; i <= 32; ++i) {
    // The frames start 128 to 4096 samples after the beginning of the slot; a start at or past the
    // end of the ring wraps to its beginning.
    const int start = (base + 128 * i) % AudioChannel::kRingSamples;
    const auto at = static_cast<std::size_t>(c.Recognition().KeyWrite);
    c.Recognition().KeyRing[at] = generator.ComputeKey(c.Samples().data(), start, AudioChannel::kRingSamples);
    // The differences belong to the frame just computed, so they must be turned into weak bits
    // before the next ComputeKey. Key and weak bits share one index.
    c.Recognition().WeakBits[at] = MakeWeakBitDescriptor(generator.BitDifferences());
    c.Recognition().KeyWrite = (c.Recognition().KeyWrite + 1) % AudioChannel::kKeyRingSize;
  }
  c.Recognition().GeneratorState = generator.SaveState();
  // nearbyint rounds halves to even in the default rounding mode: a sum of 45 gives 1.5 and level
  // 2, a sum of 75 gives 2.5 and also level 2.
  generator.set_level(static_cast<int>(std::nearbyint(generator.EnergySum() / 30.0)));
  // From 0 the count runs 1, 2, 0, so the third step after a reset to 0 makes the first pass.
  c.Recognition().StepCount = (c.Recognition().StepCount + 1) % 3;
  if (c.Recognition().StepCount == 0) {
    // The time is taken from the slot after the read slot, which the last frames reach into. It
    // depends on ReadSlot, so AdvanceRead has to come last.
    const DateTime passTime = c.SlotTime(static_cast<std::size_t>((c.ReadSlot() + 1) % AudioChannel::kSlots));
    RunMatchingPass(c, context);
    RecordBestHit(c, context);
    context.hits.ReleaseReferences();
    UpdateDetection(c, context, passTime);
  }
  c.AdvanceRead();
}

// Two channels hear the same recording: one through RecognitionStep with the
// speed-tolerant option off, one through the reference step.
class OptionOffTest : public SpeedListeningTest {
 protected:
  // Each side owns whatever its step changes on its own: channel, generator, verifier, hits and
  // actions. Memory, clock and options come from the fixture, so both see the same collection and
  // time.
  struct Side {
    explicit Side(OptionOffTest& t)
        : channel(std::make_unique<test::TestChannel>(t.engine, t.memory.activity, t.memory.clock)),
          context{generator, t.memory, verifier, hits, t.captures, t.memory.activity, actions, t.memory.clock,
                  t.copies, t.balloonHidden} {}
    std::unique_ptr<test::TestChannel> channel;
    KeyGenerator generator;
    MatchVerifier verifier;
    HitTable hits;
    test::RecordingActions actions;
    // Declared last, because its initialiser refers to the members above, which must exist by
    // then.
    RecognitionContext context;
  };
};

void ExpectSameState(const AudioChannel& a, const AudioChannel& b, int step) {
  SCOPED_TRACE("step " + std::to_string(step));
  ASSERT_EQ(a.Recognition().KeyRing, b.Recognition().KeyRing);
  ASSERT_EQ(a.Recognition().WeakBits, b.Recognition().WeakBits);
  ASSERT_EQ(a.Recognition().KeyWrite, b.Recognition().KeyWrite);
  ASSERT_EQ(a.Recognition().StepCount, b.Recognition().StepCount);
  ASSERT_EQ(a.ReadSlot(), b.ReadSlot());
  ASSERT_TRUE(a.Recognition().GeneratorState == b.Recognition().GeneratorState);
  for (std::size_t k = 0; k < a.Recognition().History.size(); ++k) {
    const FoundItem& x = a.Recognition().History[k];
    const FoundItem& y = b.Recognition().History[k];
    ASSERT_EQ(x.SongServer, y.SongServer) << "history " << k;
    // Comparing the bits is stricter than comparing the values: 0.0 and -0.0 count as different,
    // and a NaN equals the same NaN.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(x.ErrorRate), std::bit_cast<std::uint32_t>(y.ErrorRate));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(x.AgePenalty), std::bit_cast<std::uint32_t>(y.AgePenalty));
    ASSERT_EQ(x.KeyPosition, y.KeyPosition);
    ASSERT_EQ(x.KeyOffset, y.KeyOffset);
    ASSERT_EQ(x.RingEnd, y.RingEnd);
  }
  ASSERT_EQ(a.Recognition().Detection.Title, b.Recognition().Detection.Title);
  ASSERT_EQ(a.Recognition().Detection.Serial, b.Recognition().Detection.Serial);
  ASSERT_EQ(std::bit_cast<std::uint32_t>(a.Recognition().Detection.Position), std::bit_cast<std::uint32_t>(b.Recognition().Detection.Position));
  ASSERT_EQ(std::bit_cast<std::uint32_t>(a.Recognition().Detection.Duration), std::bit_cast<std::uint32_t>(b.Recognition().Detection.Duration));
  ASSERT_EQ(std::bit_cast<std::uint64_t>(a.Recognition().Detection.DetectedAt), std::bit_cast<std::uint64_t>(b.Recognition().Detection.DetectedAt));
  ASSERT_EQ(a.Recognition().Integrity, b.Recognition().Integrity);
  ASSERT_EQ(a.Recognition().AnnouncedSerial, b.Recognition().AnnouncedSerial);
  // Only the side run by RecognitionStep needs this check; with the option off it must not even
  // create the copies.
  ASSERT_EQ(a.Recognition().SpeedCopies, nullptr);
}

TEST_F(OptionOffTest, ARecordingGoesThroughTheStepAsWithoutCopies) {
  // A recording: noise, song 22 at its speed, song 21 2 % fast, song 23 3 %
  // slow with hiss, each cut in mid-song.
  std::vector<std::int16_t> recording;
  std::mt19937 random(17);
  std::uniform_int_distribution<int> hiss(-400, 400);
  for (int i = 0; i < 3 * kBlock; ++i) recording.push_back(static_cast<std::int16_t>(hiss(random)));
  for (const auto& part : {PlayedAt(songs[1], 3.0, 14.0, 1.0), PlayedAt(songs[0], 8.0, 14.0, 1.02),
                           PlayedAt(songs[2], 1.0, 14.0, 0.97)}) {
    recording.insert(recording.end(), part.begin(), part.end());
  }
  // Three noise blocks and three parts of 14 seconds put the two-thirds mark about one block
  // before the third song, so that song is covered by hiss throughout.
  for (std::size_t i = recording.size() * 2 / 3; i < recording.size(); ++i) {
    // The sum is an int and is clamped before narrowing: 32700 + 400 becomes 32767 rather than
    // wrapping to a negative sample.
    recording[i] = static_cast<std::int16_t>(std::clamp(recording[i] + hiss(random), -32768, 32767));
  }

  copies.SpeedTolerant = false;
  Side step(*this);
  Side reference(*this);
  memory.clock.now = kStart;
  step.channel->Reset();
  reference.channel->Reset();
  int steps = 0;
  int detected = 0;
  for (std::size_t at = 0; at + kBlock <= recording.size(); at += kBlock) {
    memory.clock.AdvanceSeconds(kBlock / kRate);
    const std::vector<std::uint8_t> bytes =
        PcmBytes(std::vector<int>(recording.begin() + at, recording.begin() + at + kBlock));
    ASSERT_TRUE(step.channel->Store(bytes.data(), bytes.size()));
    ASSERT_TRUE(reference.channel->Store(bytes.data(), bytes.size()));
    // The step's channel alone controls the loop. The reference channel got the same blocks and
    // advances once per round, which ExpectSameState confirms through ReadSlot.
    while ((step.channel->ReadSlot() + 1) % AudioChannel::kSlots != step.channel->WriteSlot()) {
      RecognitionStep(*step.channel, step.context);
      ReferenceStep(*reference.channel, reference.context);
      ++steps;
      ExpectSameState(*step.channel, *reference.channel, steps);
      // The level lives in the generator and not in the channel, so ExpectSameState does not cover
      // it.
      ASSERT_EQ(step.generator.level(), reference.generator.level());
      if (step.channel->Recognition().Detection.Serial != kNoClipSerial) ++detected;
    }
  }
  EXPECT_EQ(step.actions.Lines(), reference.actions.Lines());
  // The comparison covered detections, not only silence.
  EXPECT_GT(detected, 10);
  EXPECT_GT(steps, 100);
}

}  // namespace
}  // namespace kaz
