/*
 * Tests one recognition step of an audio channel, from the bits of a single key up to a clip heard
 * through noise. A step turns two consecutive sample slots into 32 keys with weak-bit descriptors,
 * appends them to the channel's ring and, on each third step, runs a matching pass that looks keys
 * up in memory, verifies candidates, records the best hit in the history and updates the
 * detection. The fixture owns the objects a step works on, and tests read results back from them.
 * Arranged passes need the ring and its targets set up before fingerprints are cut from it.
 */
#include "engine/recognition_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/match_verifier.h"
#include "engine/matching_fixture.h"
#include "engine/weak_bits.h"
#include "fingerprint/stream_keyer.h"
#include "store/capture_recording.h"
#include "store/store_errors.h"
#include "support/test_signal.h"

namespace kaz {
namespace {

using test::BrokenBlocksFingerprint;
using test::MakeFingerprint;
using test::PcmBytes;
using test::RandomKeys;
using test::RateOf;

constexpr int kRing = AudioChannel::kKeyRingSize;
// Each key advances the audio by 128 samples at 11025 Hz, about 11.6 ms, so a step of 32 keys
// covers 4096 samples or about 0.37 s.
constexpr double kSecondsPerKey = 128.0 / 11025.0;

std::string DuplicateLine(const std::string& name) {
  return "\"" + name + "\" disabled: Possible duplicate fingerprint";
}

// Descriptor with the given six bit numbers, least reliable first.
std::uint32_t Descriptor(std::array<int, 6> w) {
  std::uint32_t d = 0;
  // Each number takes five bits, enough for 0 to 31, and the first lands lowest: {3, 7, ...}
  // starts as 3 + 7 * 32 = 227. Numbers above 31 would spill into the next field.
  for (int j = 0; j < 6; ++j) d |= static_cast<std::uint32_t>(w[static_cast<std::size_t>(j)]) << (5 * j);
  return d;
}

// --- Weak-bit descriptor ------------------------------------------------------

struct DescriptorCase {
  std::string name;
  std::vector<std::pair<int, float>> values;  // record index, difference; the rest 100 + index
  std::array<int, 6> expected;
};
void PrintTo(const DescriptorCase& c, std::ostream* out) { *out << c.name; }

class WeakBitDescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(WeakBitDescriptorTest, PicksTheSixSmallestAbsoluteDifferences) {
  std::array<KeyGenerator::BitDifference, 32> records{};
  // The defaults rise with the index and exceed the values the cases put in, so untouched records
  // fill the remaining places in index order. With no values given, the six smallest are records 0
  // to 5.
  for (int r = 0; r < 32; ++r) records[static_cast<std::size_t>(r)].value = 100.0f + static_cast<float>(r);
  for (const auto& [r, v] : GetParam().values) records[static_cast<std::size_t>(r)].value = v;
  const std::uint32_t d = MakeWeakBitDescriptor(records);
  EXPECT_EQ(d, Descriptor(GetParam().expected));
  // Six fields of five bits use 30 bits; the top two must stay clear.
  EXPECT_EQ(d >> 30, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Records, WeakBitDescriptorTest,
    ::testing::Values(
        DescriptorCase{"ByAbsoluteValue",
                       {{9, 0.5f}, {3, -0.25f}, {30, 1.0f}, {0, -2.0f}, {17, 3.0f}, {22, -4.0f}},
                       {3, 9, 30, 0, 17, 22}},
        DescriptorCase{"AllEqualKeepsTheLowestBits", {}, {0, 1, 2, 3, 4, 5}},
        DescriptorCase{"TiesOnlyYieldToStrictlySmaller", {{31, -7.0f}, {12, 7.0f}}, {12, 31, 0, 1, 2, 3}},
        // Record 0 is swapped behind record 1 when record 2 is taken first,
        // so of the two equal values bit 1 now comes before bit 0.
        DescriptorCase{"SwapsReorderEqualValues", {{0, 5.0f}, {1, 5.0f}, {2, 1.0f}}, {2, 1, 0, 3, 4, 5}}),
    [](const auto& info) { return info.param.name; });

// Bit i of the attempt number selects weak bit i, so less reliable bits are flipped in earlier
// attempts. Attempt 5 is binary 101 and flips the first and third weak bits, 3 and 11; attempt 32
// flips the sixth alone.
TEST(WeakBitMasksTest, CountInBinaryOverTheWeakBits) {
  const auto masks = WeakBitMasks(Descriptor({3, 7, 11, 13, 17, 19}));
  const std::vector<std::pair<int, std::uint32_t>> expected{
      {0, 0u},
      {1, 1u << 3},
      {2, 1u << 7},
      {3, (1u << 3) | (1u << 7)},
      {4, 1u << 11},
      {5, (1u << 3) | (1u << 11)},
      {6, (1u << 7) | (1u << 11)},
      {31, (1u << 3) | (1u << 7) | (1u << 11) | (1u << 13) | (1u << 17)},
      {32, 1u << 19},
      {63, (1u << 3) | (1u << 7) | (1u << 11) | (1u << 13) | (1u << 17) | (1u << 19)}};
  for (const auto& [m, mask] : expected) EXPECT_EQ(masks[static_cast<std::size_t>(m)], mask) << "attempt " << m;
}

TEST(WeakBitMasksTest, RepeatedBitNumbersCancel) {
  // A reset ring holds descriptor 0: every weak bit is bit 0.
  const auto masks = WeakBitMasks(0);
  for (std::size_t m = 0; m < masks.size(); ++m) {
    // Masks combine by exclusive or, so an even number of selections cancels: attempt 3 picks bit
    // 0 twice and gives 0, attempt 7 picks it three times and gives 1.
    EXPECT_EQ(masks[m], std::popcount(m) % 2 == 1 ? 1u : 0u) << "attempt " << m;
  }
}

// --- The step -------------------------------------------------------------------

struct WindowPlan {
  int offset;    // offset b of the looked-up key, -33 … -96
  int position;  // fingerprint position of that key, at least 255
  int errors;    // differing bits of the 256-key window
};

struct FingerprintPlan {
  std::string name;
  int keyCount;
  std::uint8_t flags;
  std::vector<WindowPlan> windows;
};

// What 32 frames of two consecutive slots give, computed on a plain copy of
// the two slots with a generator of its own.
struct Predicted {
  // Entry i of both vectors belongs to the same key, oldest first, in the order the step writes
  // them to the ring.
  std::vector<std::uint32_t> keys;
  std::vector<std::uint32_t> weakBits;
  float energy = 0;
  KeyGeneratorState state;
};

class StepTest : public ::testing::Test {
 protected:
  // Far enough from both ends of the ring that neither the 32 new keys (500 to 531) nor the 96
  // pass positions (436 to 531) wrap. The wrap has a test of its own.
  static constexpr int kKeyWrite = 500;
  static constexpr int kReadSlot = 5;
  static constexpr DateTime kPassTime = 45300.25;

  // Members are initialised in declaration order, so engine and memory must stay declared above
  // channel, which is built from them.
  StepTest() : channel(std::make_unique<test::TestChannel>(engine, memory.activity, memory.clock)) {}

  // Tests inspect hits, actions and the rest after the step, so the context has to refer to these
  // members, and the argument order must follow the fields of RecognitionContext.
  RecognitionContext Context() {
    return RecognitionContext{generator, memory,          verifier, hits,   captures,
                              memory.activity, actions, memory.clock, copies, balloonHidden};
  }
  void Step() {
    RecognitionContext context = Context();
    // Builds a fresh context for each step, so settings changed between steps take effect.
    RecognitionStep(*channel, context);
  }

  // Ring index, once the step has added its 32 keys, of the key at offset b.
  static int RingIndex(int b) { return (kKeyWrite + 32 + b + kRing) % kRing; }

  // A step that runs a matching pass over keys the test controls: the audio
  // is silent, so the step's own 32 keys are 0 and never looked up; of the
  // older 64 pass positions only `targets` hold a key, the rest are 0; keys
  // older than the pass are random.
  void ArrangeSilentPass(std::vector<int> targetOffsets) {
    // Must come before any window is built, since KeysWithWindows reads both the targets and the
    // ring contents arranged here.
    targets = std::move(targetOffsets);
    std::ranges::fill(channel->MutableSamples(), std::int16_t{0});
    channel->Recognition().GeneratorState = KeyGeneratorState{};
    // Two steps already counted make the next one the third, the one that runs a matching pass.
    channel->Recognition().StepCount = 2;
    channel->Recognition().KeyWrite = kKeyWrite;
    channel->SetReadSlot(kReadSlot);
    // The pass time is taken from the second of the two slots the step reads, not from ReadSlot
    // itself.
    channel->SetSlotTime(kReadSlot + 1, kPassTime);
    const std::vector<std::uint32_t> keys = RandomKeys(random, kRing);
    std::copy(keys.begin(), keys.end(), channel->Recognition().KeyRing.begin());
    channel->Recognition().WeakBits.fill(0);
    // Covers all 96 positions of a pass, three steps of 32 keys. The step itself overwrites
    // offsets -1 to -32, which is why targets have to lie at -33 or older.
    for (int b = -1; b >= -96; --b) {
      const auto at = static_cast<std::size_t>(RingIndex(b));
      const bool target = std::find(targets.begin(), targets.end(), b) != targets.end();
      if (!target) channel->Recognition().KeyRing[at] = 0;
      // Variants of a target can only change bits 0 to 5. Differences placed in higher bits of a
      // key are therefore out of reach of the lookup.
      channel->Recognition().WeakBits[at] = Descriptor({0, 1, 2, 3, 4, 5});
    }
  }

  // Random keys with copies of the channel's windows. A window copies the
  // 256 ring keys ending at its offset, with two bits (20, 21) flipped in
  // every other target key it holds, so the fingerprint is found at its own
  // offsets only, and further bits flipped to reach the wanted error count.
  std::vector<std::uint32_t> KeysWithWindows(int keyCount, const std::vector<WindowPlan>& windows) {
    std::vector<std::uint32_t> keys = RandomKeys(random, keyCount);
    for (const WindowPlan& w : windows) {
      // Position w.position receives the looked-up key and earlier positions the older ring keys.
      // The window reaches back 255 keys, so a smaller position would index before the start of
      // the vector.
      const int end = RingIndex(w.offset);
      int errors = 0;
      for (int j = 0; j < 256; ++j) {
        std::uint32_t key = channel->Recognition().KeyRing[static_cast<std::size_t>((end - j + kRing) % kRing)];
        for (const int t : targets) {
          // Only older targets can fall into the window: for offset -40 and target -50 the
          // distance is 10, while the reverse distance wraps to nearly the whole ring. The
          // window's own target stays intact so that it can be looked up.
          if (t != w.offset && (end - RingIndex(t) + kRing) % kRing == j) {
            // Bits 20 and 21 are outside the weak bits 0 to 5, so no variant of the other target
            // finds this copy. Otherwise one fingerprint could be hit at offsets the plan does not
            // list.
            key ^= 3u << 20;
            errors += 2;
          }
        }
        keys[static_cast<std::size_t>(w.position - j)] = key;
      }
      // The flips above already count towards the wanted total. A window at -40 that also holds
      // targets -50 and -60 starts with 4 errors, so its plan must ask for at least 4.
      const int extra = w.errors - errors;
      EXPECT_GE(extra, 0) << "window at " << w.offset << " holds too many other targets";
      for (int n = 0; n < extra; ++n) {
        // Spreads the flips over the 255 keys before the looked-up one, one bit level at a time:
        // 255 flips fill bit 0, the 256th starts bit 1. The key at w.position stays exact so that
        // the lookup succeeds. Beyond 5100 extra flips the level would reach bit 20 and undo flips
        // made above.
        keys[static_cast<std::size_t>(w.position - 1 - n % 255)] ^= 1u << (n / 255);
      }
    }
    return keys;
  }

  std::shared_ptr<FingerprintData> Add(const std::string& name, const std::vector<std::uint32_t>& keys,
                                   std::uint8_t flags = 0) {
    auto fingerprint = MakeFingerprint(name, keys, flags);
    memory.Add(fingerprint);
    return fingerprint;
  }

  std::shared_ptr<FingerprintData> Add(const FingerprintPlan& plan) {
    // Cuts the windows from the ring as it is now, so the ring must already be arranged.
    return Add(plan.name, KeysWithWindows(plan.keyCount, plan.windows), plan.flags);
  }

  // The channel's two slots from ReadSlot on, copied into one buffer.
  Predicted Predict() const {
    std::vector<std::int16_t> linear;
    const int first = channel->ReadSlot();
    // The slot after the last one is slot 0. Copying both into one buffer gives the prediction
    // contiguous samples, independent of how the step handles that wrap.
    const int second = (first + 1) % AudioChannel::kSlots;
    for (const int slot : {first, second}) {
      const auto begin = channel->Samples().begin() + slot * AudioChannel::kSlotSamples;
      linear.insert(linear.end(), begin, begin + AudioChannel::kSlotSamples);
    }
    KeyGenerator own;
    // Starts from the channel's saved state, so the prediction has to be made before the step
    // replaces that state.
    own.LoadState(channel->Recognition().GeneratorState);
    own.ResetEnergySum();
    Predicted p;
    for (int i = 1; i <= 32; ++i) {
      // Key i starts at sample 128 * i, so the last one starts at 4096 and needs samples of the
      // second slot. That is why a step consumes one slot but reads two.
      p.keys.push_back(own.ComputeKey(linear.data(), 128 * i, static_cast<int>(linear.size())));
      // The bit differences belong to the key just computed and have to be read before the next
      // ComputeKey call.
      p.weakBits.push_back(MakeWeakBitDescriptor(own.BitDifferences()));
    }
    p.energy = own.EnergySum();
    p.state = own.SaveState();
    return p;
  }

  void FillNoise(std::uint32_t seed) {
    std::mt19937 noise(seed);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    for (auto& s : channel->MutableSamples()) s = static_cast<std::int16_t>(sample(noise));
  }

  test::TestMemory memory;
  KeyGenerator generator;
  MatchVerifier verifier;
  HitTable hits;
  std::vector<std::shared_ptr<ICaptureRecording>> captures;
  test::RecordingActions actions;
  // Tests that expect an announcement without touching these settings depend on the defaults
  // leaving something visible; VisibilityTest sets each visibility flag itself.
  EngineCopies copies;
  std::atomic<bool> balloonHidden{false};
  test::StubChannelEngine engine;
  std::unique_ptr<test::TestChannel> channel;
  // A fixed seed keeps the keys the same from run to run. Adding a RandomKeys call to a test
  // shifts the keys drawn after it in that test.
  std::mt19937 random{77};
  // Offsets of the only nonzero keys in the older part of an arranged pass; KeysWithWindows uses
  // them to keep windows apart.
  std::vector<int> targets;
};

TEST_F(StepTest, KeysOfTheLastSlotWrapIntoSlot0AndFeedCaptures) {
  FillNoise(5);
  channel->SetReadSlot(41);
  // Eight keys fit before the end of the ring at 2048 and the other 24 continue at index 0, so
  // KeyWrite must end at 24. Slot 41 makes the samples wrap in the same step.
  channel->Recognition().KeyWrite = 2040;
  channel->Recognition().StepCount = 0;
  const Predicted expected = Predict();

  auto recording = std::make_shared<CaptureRecording>("Recording");
  recording->SetActive(1);
  // Left inactive on purpose. Together with the active recording on channel index 1 it shows that
  // a capture needs both the active flag and the matching channel.
  auto paused = std::make_shared<CaptureRecording>("Paused");
  auto otherChannel = std::make_shared<CaptureRecording>("Other channel");
  otherChannel->SetActive(1);
  otherChannel->SetChannelIndex(1);
  captures = {recording, paused, otherChannel};

  Step();

  std::vector<std::uint32_t> ringKeys(channel->Recognition().KeyRing.begin() + 2040, channel->Recognition().KeyRing.end());
  ringKeys.insert(ringKeys.end(), channel->Recognition().KeyRing.begin(), channel->Recognition().KeyRing.begin() + 24);
  EXPECT_EQ(ringKeys, expected.keys);
  std::vector<std::uint32_t> weak(channel->Recognition().WeakBits.begin() + 2040, channel->Recognition().WeakBits.end());
  weak.insert(weak.end(), channel->Recognition().WeakBits.begin(), channel->Recognition().WeakBits.begin() + 24);
  EXPECT_EQ(weak, expected.weakBits);
  EXPECT_EQ(channel->Recognition().GeneratorState, expected.state);
  // The displayed level is the energy summed over the 32 keys, divided by 30 and rounded. The sum
  // must restart at each step, as the prediction does with ResetEnergySum.
  EXPECT_EQ(generator.level(), static_cast<int>(std::nearbyint(expected.energy / 30.0)));
  EXPECT_EQ(channel->Recognition().KeyWrite, 24);
  EXPECT_EQ(channel->ReadSlot(), 0);
  EXPECT_EQ(channel->Recognition().StepCount, 1);
  EXPECT_TRUE(actions.posted.empty());

  const auto fed = recording->Fingerprint();
  ASSERT_EQ(fed->KeyCount(), 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(fed->Key(i), expected.keys[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(paused->Fingerprint()->KeyCount(), 0);
  EXPECT_EQ(otherChannel->Fingerprint()->KeyCount(), 0);
}

TEST_F(StepTest, MatchingPassRunsEveryThirdStep) {
  ArrangeSilentPass({});
  // Overrides the 2 set by the arrangement, so the count runs from the start: passes fall on steps
  // 3 and 6. Without fingerprints a pass still posts its tray hint, which makes passes countable.
  channel->Recognition().StepCount = 0;
  std::vector<int> hints;
  for (int i = 0; i < 6; ++i) {
    Step();
    hints.push_back(actions.Count(kActionTrayHint));
  }
  EXPECT_EQ(hints, (std::vector<int>{0, 0, 1, 1, 1, 2}));
  EXPECT_EQ(channel->ReadSlot(), (kReadSlot + 6) % 42);
  EXPECT_EQ(channel->Recognition().KeyWrite, kKeyWrite + 6 * 32);
}

class DeepSearchTest : public StepTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeepSearchTest, ExaminesAllOrEveryThirdPosition) {
  const bool deep = GetParam();
  copies.DeepSearch = deep;
  FillNoise(9);
  channel->Recognition().GeneratorState = KeyGeneratorState{};
  channel->Recognition().StepCount = 2;
  channel->Recognition().KeyWrite = kKeyWrite;
  channel->SetReadSlot(kReadSlot);
  const std::vector<std::uint32_t> old = RandomKeys(random, kRing);
  std::copy(old.begin(), old.end(), channel->Recognition().KeyRing.begin());
  // Predicted only after the generator state and read slot are set, because both decide which keys
  // the step will produce.
  const Predicted step = Predict();
  // Puts the step's future keys into the ring early, so the clip built below can contain them. The
  // step then writes the same values again.
  std::copy(step.keys.begin(), step.keys.end(), channel->Recognition().KeyRing.begin() + kKeyWrite);

  // Positions 350 … 700 hold the ring's keys at offsets -351 … -1, so every
  // position of the pass finds the clip with no differing bit.
  std::vector<std::uint32_t> keys = RandomKeys(random, 1000);
  // The oldest pass position, -96, verifies 256 keys back to -96 - 255 = -351, so the clip has to
  // hold all 351 keys for that position to match without error.
  for (int b = -351; b <= -1; ++b) {
    keys[static_cast<std::size_t>(701 + b)] = channel->Recognition().KeyRing[static_cast<std::size_t>(RingIndex(b))];
  }
  Add("Everywhere", keys);

  Step();

  std::vector<int> offsets;
  for (int i = 0; i < hits.Count; ++i) {
    const FoundItem& hit = hits.Items[static_cast<std::size_t>(i)];
    offsets.push_back(hit.KeyOffset);
    EXPECT_EQ(hit.KeyPosition, 701 + hit.KeyOffset);
    EXPECT_EQ(hit.ErrorRate, 0.0f);
    EXPECT_FALSE(hit.SongServer) << "the pass releases its references";
  }
  std::vector<int> expected;
  for (int b = -1; b >= -96; --b) {
    // The shallow search visits -3, -6 down to -96, 32 positions; the deep search visits all 96,
    // newest first.
    if (deep || b % 3 == 0) expected.push_back(b);
  }
  EXPECT_EQ(offsets, expected);
  // All rates are equal at zero, so the first hit in search order stays the best: -1 when deep, -3
  // otherwise.
  EXPECT_EQ(channel->Recognition().History[0].KeyOffset, expected.front());
  EXPECT_EQ(channel->Recognition().Detection.Title, "Everywhere");
}

INSTANTIATE_TEST_SUITE_P(Search, DeepSearchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Deep" : "EveryThird"; });

// A zero key is skipped before its weak-bit variants are tried; otherwise silence could match
// clips through keys with a single set bit.
TEST_F(StepTest, SilentKeyIsNeverLookedUp) {
  ArrangeSilentPass({-40});
  const auto at = static_cast<std::size_t>(RingIndex(-40));
  channel->Recognition().WeakBits[at] = Descriptor({3, 4, 5, 6, 7, 8});
  // The fingerprint would match the zero key's first variant with one
  // differing bit.
  std::vector<std::uint32_t> keys = KeysWithWindows(600, {{-40, 400, 0}});
  channel->Recognition().KeyRing[at] = 0;
  keys[400] = 1u << 3;
  Add("Behind silence", keys);

  Step();
  EXPECT_EQ(hits.Count, 0);
  EXPECT_FALSE(channel->Recognition().History[0].SongServer);
}

TEST_F(StepTest, AttemptsFollowBinaryCountingOverTheWeakBits) {
  ArrangeSilentPass({-40});
  const auto at = static_cast<std::size_t>(RingIndex(-40));
  channel->Recognition().WeakBits[at] = Descriptor({3, 7, 11, 13, 17, 19});
  const std::uint32_t heard = channel->Recognition().KeyRing[at];
  const std::vector<std::uint32_t> window = KeysWithWindows(600, {{-40, 400, 0}});

  // Attempt 3 (w0 + w1) finds a candidate that does not verify.
  std::vector<std::uint32_t> decoy = RandomKeys(random, 600);
  // Found by key alone: the 255 keys before it are random and cannot verify. Position 300 leaves
  // room for a full window, so the candidate is rejected for its errors and not for lack of keys.
  decoy[300] = heard ^ (1u << 3) ^ (1u << 7);
  Add("Decoy", decoy);
  // Attempt 5 (w0 + w2) and attempt 6 (w1 + w2) would both verify.
  std::vector<std::uint32_t> five = window;
  five[400] = heard ^ (1u << 3) ^ (1u << 11);
  const auto found = Add("Five", five);
  std::vector<std::uint32_t> six = window;
  six[400] = heard ^ (1u << 7) ^ (1u << 11);
  Add("Six", six);

  Step();
  // A single hit shows two things: the failed decoy did not end the attempts, and the verified
  // attempt 5 did, so attempt 6 never added a second hit.
  ASSERT_EQ(hits.Count, 1);
  // Only the two flipped weak bits of the looked-up key differ, out of 256 * 32 = 8192 compared
  // bits.
  EXPECT_FLOAT_EQ(hits.Items[0].ErrorRate, RateOf(2));
  EXPECT_EQ(channel->Recognition().History[0].SongServer, found);
}

struct HistoryCase {
  std::string name;
  std::vector<FingerprintPlan> fingerprints;
  bool keepLongest;
  std::string recorded;               // History[0]'s fingerprint, "" for none
  int recordedErrors;                 // the best hit's differing bits
  int recordedOffset;                 // the best hit's offset
  std::vector<std::string> disabled;  // in the order reported
};
void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.name; }

class HistoryTest : public StepTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryTest, RecordsTheBestHitAndDisablesDuplicates) {
  const HistoryCase& c = GetParam();
  std::vector<int> offsets;
  for (const auto& f : c.fingerprints) {
    for (const auto& w : f.windows) offsets.push_back(w.offset);
  }
  // The offsets of all fingerprints are arranged together, because each window must avoid the
  // targets of the others as well as its own.
  ArrangeSilentPass(offsets);
  copies.KeepLongest = c.keepLongest;
  std::map<std::string, std::shared_ptr<FingerprintData>> byName;
  for (const auto& f : c.fingerprints) byName[f.name] = Add(f);

  Step();

  // Every planned window must be found exactly once. If this fails, the arrangement is off and the
  // checks below say nothing about the history.
  ASSERT_EQ(hits.Count, static_cast<int>(offsets.size()));
  if (c.recorded.empty()) {
    EXPECT_FALSE(channel->Recognition().History[0].SongServer);
  } else {
    ASSERT_TRUE(channel->Recognition().History[0].SongServer);
    // A longer or shorter duplicate takes over only the fingerprint of the record. Rate and offset
    // stay those of the best hit, so in the keep-longest case \"Long one\" is recorded with the
    // 100 errors and offset -40 of \"Best\".
    EXPECT_EQ(channel->Recognition().History[0].SongServer, byName[c.recorded]);
    EXPECT_FLOAT_EQ(channel->Recognition().History[0].ErrorRate, RateOf(c.recordedErrors));
    EXPECT_EQ(channel->Recognition().History[0].KeyOffset, c.recordedOffset);
  }

  std::vector<std::string> lines;
  std::vector<std::string> marked;
  for (const auto& line : memory.activity.lines) {
    EXPECT_EQ(line.kind, ActivityKind::Attention);
    EXPECT_EQ(line.time, memory.clock.now);
    lines.push_back(line.text);
  }
  for (const auto& a : actions.posted) {
    if (a.action == kActionMarkDisabled) marked.push_back(a.fingerprint->Name());
  }
  std::vector<std::string> expectedLines;
  for (const auto& name : c.disabled) expectedLines.push_back(DuplicateLine(name));
  // Order matters here: duplicates are reported as they are met, and a best hit that lost its
  // place to a duplicate comes last.
  EXPECT_EQ(lines, expectedLines);
  EXPECT_EQ(marked, c.disabled);
  for (const auto& [name, fingerprint] : byName) {
    const bool disabled = std::find(c.disabled.begin(), c.disabled.end(), name) != c.disabled.end();
    EXPECT_EQ(fingerprint->Enabled(), !disabled) << name;
  }
}

// Hits arrive newest offset first, so -40 is met before -50. A plan with 0 errors needs the oldest
// offset of its case, since a newer window would contain the other targets and their flipped bits.
// Equal lengths keep the length preference out of the cases that test only the rates.
INSTANTIATE_TEST_SUITE_P(
    Passes, HistoryTest,
    ::testing::Values(
        HistoryCase{"EqualRatesTheEarlierHitWins",
                    {{"First", 600, 0, {{-40, 400, 800}}}, {"Second", 600, 0, {{-50, 400, 800}}}},
                    true, "First", 800, -40, {"Second"}},
        HistoryCase{"OnlyAStrictlySmallerRateReplacesTheBest",
                    {{"Worse", 600, 0, {{-40, 400, 2500}}}, {"Better", 600, 0, {{-50, 400, 1000}}}},
                    true, "Better", 1000, -50, {}},
        HistoryCase{"UnnamedIsNeitherBestNorDuplicate",
                    {{"Unnamed", 600, kUnnamedFlags, {{-40, 400, 1200}}}, {"Named", 600, 0, {{-50, 400, 1500}}}},
                    true, "Named", 1500, -50, {}},
        HistoryCase{"OnlyUnnamedRecordsNothing",
                    {{"Unnamed", 600, kUnnamedFlags, {{-40, 400, 100}}}}, true, "", 0, 0, {}},
        HistoryCase{"KeepLongestTakesTheFirstLongerDuplicate",
                    {{"Best", 500, 0, {{-40, 400, 100}}},
                     {"Long one", 800, 0, {{-50, 400, 300}}},
                     {"Long two", 800, 0, {{-60, 400, 300}}}},
                    true, "Long one", 100, -40, {"Long two", "Best"}},
        HistoryCase{"KeepShortestTakesTheFirstShorterDuplicate",
                    {{"Best", 800, 0, {{-40, 400, 100}}},
                     {"Short one", 500, 0, {{-50, 400, 300}}},
                     {"Short two", 500, 0, {{-60, 400, 300}}}},
                    false, "Short one", 100, -40, {"Short two", "Best"}},
        // 1146 bits more are 13.99 points, 1147 bits 14.001 points.
        HistoryCase{"DuplicateWindowIsBelow14Points",
                    {{"Near", 600, 0, {{-40, 400, 1146}}},
                     {"Far", 600, 0, {{-50, 400, 1147}}},
                     {"Best", 600, 0, {{-60, 400, 0}}}},
                    true, "Best", 0, -60, {"Near"}},
        HistoryCase{"AFingerprintHitTwiceIsDisabledOnce",
                    {{"Twice", 1200, 0, {{-40, 400, 200}, {-50, 900, 300}}}, {"Best", 1500, 0, {{-60, 400, 0}}}},
                    true, "Best", 0, -60, {"Twice"}}),
    [](const auto& info) { return info.param.name; });

struct LimitCase {
  std::string name;
  int errors;
  bool detected;
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// The verifier accepts both rates, so the hit reaches the history either way; the detection
// applies its own limit of 39. 3190 of 8192 bits are 38.94 %, 3195 are 39.001 %.
class DetectionLimitTest : public StepTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(DetectionLimitTest, AcceptedHitsAreDetectedOnlyBelow39Percent) {
  ArrangeSilentPass({-60});
  Add({"Borderline", 600, 0, {{-60, 400, GetParam().errors}}});

  Step();
  ASSERT_EQ(hits.Count, 1);
  EXPECT_FLOAT_EQ(channel->Recognition().History[0].ErrorRate, RateOf(GetParam().errors));
  EXPECT_EQ(channel->Recognition().Detection.Title, GetParam().detected ? "Borderline" : "");
  // Zero even when detected: (39 - 38.94) / 39 is about 0.15 %, which rounds to 0. Integrity 0
  // alone therefore does not mean that nothing was detected.
  EXPECT_EQ(channel->Recognition().Integrity, 0);
  EXPECT_EQ(actions.Count(kActionAnnounce), GetParam().detected ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Limit, DetectionLimitTest,
                         ::testing::Values(LimitCase{"Bits3190Detected", 3190, true},
                                           LimitCase{"Bits3195NeverDetected", 3195, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(StepTest, FailureInsideTheStepIsDroppedAndTheSlotConsumed) {
  // Offset -35 is searched before -40, so the healthy hit is already in the table when the broken
  // fingerprint is reached.
  ArrangeSilentPass({-35, -40});
  const auto healthy = Add({"Healthy", 600, 0, {{-35, 400, 100}}});
  auto broken = std::make_shared<BrokenBlocksFingerprint>();
  // The window covers positions 8036 to 8291 and so straddles key 8192.
  broken->AddKeys(KeysWithWindows(8192 + 200, {{-40, 8192 + 99, 100}}));
  memory.Add(broken);
  // Counted after the fingerprint was added to memory, so any later increase would come from a
  // reference the step left behind.
  const long healthyReferences = healthy.use_count();

  EXPECT_NO_THROW(Step());
  // The slot is consumed and the step count starts over despite the failure, so the same audio is
  // not tried again.
  EXPECT_EQ(channel->ReadSlot(), kReadSlot + 1);
  EXPECT_EQ(channel->Recognition().StepCount, 0);
  EXPECT_EQ(hits.Count, 1);
  EXPECT_EQ(healthy.use_count(), healthyReferences) << "the hit table keeps no reference";
}

// --- History, choice and detection on their own ---------------------------------

TEST_F(StepTest, HistoryShiftsByOnePass) {
  for (int k = 0; k < 8; ++k) {
    channel->Recognition().History[static_cast<std::size_t>(k)].SongServer = MakeFingerprint("Old", RandomKeys(random, 10));
    channel->Recognition().History[static_cast<std::size_t>(k)].KeyPosition = k + 1;
  }
  RecognitionContext context = Context();
  RecordBestHit(*channel, context);
  EXPECT_FALSE(channel->Recognition().History[0].SongServer);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(channel->Recognition().History[static_cast<std::size_t>(k)].KeyPosition, k) << k;
}

struct WindowEdgeCase {
  std::string name;
  float other;
  bool duplicate;
};
void PrintTo(const WindowEdgeCase& c, std::ostream* out) { *out << c.name; }

class DuplicateWindowTest : public StepTest, public ::testing::WithParamInterface<WindowEdgeCase> {};

TEST_P(DuplicateWindowTest, ExactlyFourteenPointsAwayIsNoDuplicate) {
  const auto best = MakeFingerprint("Best", RandomKeys(random, 600));
  const auto other = MakeFingerprint("Other", RandomKeys(random, 600));
  hits.Count = 2;
  // 10 and 24 are exact as floats, so their difference is exactly 14 and tests the strict
  // comparison. Both clips have 600 keys, so length cannot change which one is kept.
  hits.Items[0].ErrorRate = 10.0f;
  hits.Items[0].SongServer = best;
  hits.Items[1].ErrorRate = GetParam().other;
  hits.Items[1].SongServer = other;
  RecognitionContext context = Context();
  RecordBestHit(*channel, context);
  EXPECT_EQ(channel->Recognition().History[0].SongServer, best);
  EXPECT_EQ(other->Enabled(), !GetParam().duplicate);
  EXPECT_EQ(memory.activity.Count(DuplicateLine("Other")), GetParam().duplicate ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Window, DuplicateWindowTest,
                         ::testing::Values(WindowEdgeCase{"Exactly14", 24.0f, false},
                                           WindowEdgeCase{"JustBelow14", 23.99f, true},
                                           WindowEdgeCase{"Equal", 10.0f, true}),
                         [](const auto& info) { return info.param.name; });

struct ChoiceEntry {
  // History index, which is also the hit's age in passes.
  int k;
  float rate;
  bool enabled = true;
};

struct ChoiceCase {
  std::string name;
  std::vector<ChoiceEntry> entries;
  bool highIntegrity;
  int chosen;  // history index of the detection, -1 for none
  int integrity;
};
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class ChoiceTest : public StepTest, public ::testing::WithParamInterface<ChoiceCase> {};

// The score is the error rate plus 4 points per pass of age, or 12 with high integrity. The lowest
// score wins if it is below 39, and integrity is (39 - score) / 39 in percent, rounded.
TEST_P(ChoiceTest, WeighsOlderHitsAndDetectsBelow39) {
  const ChoiceCase& c = GetParam();
  copies.HighIntegrity = c.highIntegrity;
  for (const ChoiceEntry& e : c.entries) {
    FoundItem& item = channel->Recognition().History[static_cast<std::size_t>(e.k)];
    item.SongServer = MakeFingerprint("Pass " + std::to_string(e.k), RandomKeys(random, 100));
    // Title, serial and key position are all derived from k, so a wrong choice shows up in each of
    // them.
    item.SongServer->SetSerial(2000 + e.k);
    item.SongServer->SetEnabled(e.enabled);
    item.ErrorRate = e.rate;
    item.KeyPosition = 10 * (e.k + 1);
  }
  RecognitionContext context = Context();
  UpdateDetection(*channel, context, kPassTime);

  if (c.chosen < 0) {
    EXPECT_EQ(channel->Recognition().Detection.Title, "");
    EXPECT_TRUE(channel->Recognition().Detection.IsNone());
  } else {
    EXPECT_EQ(channel->Recognition().Detection.Title, "Pass " + std::to_string(c.chosen));
    EXPECT_EQ(channel->Recognition().Detection.Serial, 2000 + c.chosen);
    EXPECT_FLOAT_EQ(channel->Recognition().Detection.Position, static_cast<float>(10 * (c.chosen + 1) * kSecondsPerKey));
    EXPECT_FLOAT_EQ(channel->Recognition().History[static_cast<std::size_t>(c.chosen)].AgePenalty,
                    static_cast<float>(c.chosen * (c.highIntegrity ? 12.0 : 4.0)));
  }
  EXPECT_EQ(channel->Recognition().Integrity, c.integrity);
}

// In the tie case 12 + 0 equals 8 + 4 and the newer hit stays. With high integrity the hit two
// passes old scores 19.995 + 24 = 43.995 and is refused, though its rate alone would pass.
INSTANTIATE_TEST_SUITE_P(
    History, ChoiceTest,
    ::testing::Values(
        // 1638 bits are 19.995 %: score 27.995, integrity round(28.2).
        ChoiceCase{"TwoPassesAgo", {{2, RateOf(1638)}}, false, 2, 28},
        ChoiceCase{"TwoPassesAgoWithHighIntegrity", {{2, RateOf(1638)}}, true, -1, 0},
        ChoiceCase{"NewestWinsATie", {{0, 12.0f}, {1, 8.0f}}, false, 0, 69},
        ChoiceCase{"OlderHitWinsDespiteItsAge", {{0, 30.0f}, {1, 10.0f}}, false, 1, 64},
        ChoiceCase{"DisabledFingerprintIsPassedOver", {{0, 5.0f, false}, {1, 10.0f}}, false, 1, 64},
        ChoiceCase{"Rate3190Bits", {{0, RateOf(3190)}}, false, 0, 0},
        ChoiceCase{"Rate3195Bits", {{0, RateOf(3195)}}, false, -1, 0},
        ChoiceCase{"EmptyHistory", {}, false, -1, 0},
        // (39 - 34.125) / 39 = 0.125 and (39 - 24.375) / 39 = 0.375 exactly.
        ChoiceCase{"HalfRoundsDownToEven", {{0, 34.125f}}, false, 0, 12},
        ChoiceCase{"HalfRoundsUpToEven", {{0, 24.375f}}, false, 0, 38}),
    [](const auto& info) { return info.param.name; });

TEST_F(StepTest, DetectionRecordsWhenTheMatchedKeyWasHeard) {
  FoundItem& item = channel->Recognition().History[2];
  item.SongServer = MakeFingerprint("Blue Song", RandomKeys(random, 15500));
  item.SongServer->SetSerial(4321);
  item.ErrorRate = 10.0f;
  item.KeyPosition = 1234;
  item.KeyOffset = -10;
  // Set beforehand to show that an update leaves this text alone while it rewrites the fields
  // around it.
  channel->Recognition().Detection.PositionText = "kept";

  RecognitionContext context = Context();
  UpdateDetection(*channel, context, kPassTime);

  const DetectionRecord& d = channel->Recognition().Detection;
  EXPECT_EQ(d.Title, "Blue Song");
  EXPECT_EQ(d.Serial, 4321);
  EXPECT_FLOAT_EQ(d.Duration, static_cast<float>(15500 * 128.0 / 11025.0));
  EXPECT_FLOAT_EQ(d.Position, static_cast<float>(1234 * 128.0 / 11025.0));
  // The key was 10 keys before the end of a pass that is two passes old, and a pass spans 96 keys:
  // 202 keys, about 2.35 s before the pass time. Dividing by 86400 turns seconds into days, the
  // unit of DateTime.
  EXPECT_DOUBLE_EQ(d.DetectedAt, kPassTime + (-10 - 96 * 2) * 128.0 / 11025.0 / 86400.0);
  EXPECT_EQ(d.Updating, 0);
  EXPECT_EQ(d.PositionText, "kept");
  EXPECT_EQ(channel->Recognition().AnnouncedSerial, 4321);
  EXPECT_EQ(channel->Recognition().Integrity, 54);  // score 18: round(53.85)
}

TEST_F(StepTest, AClipIsAnnouncedOncePerSerial) {
  const auto first = MakeFingerprint("First", RandomKeys(random, 100));
  first->SetSerial(1);
  const auto second = MakeFingerprint("Second", RandomKeys(random, 100));
  second->SetSerial(2);
  RecognitionContext context = Context();
  // Each clip is detected twice in a row. The line starting with 2 is posted on every detection,
  // the one starting with 7 only when the serial differs from AnnouncedSerial.
  for (const auto& fingerprint : {first, first, second, second}) {
    channel->Recognition().History[0].SongServer = fingerprint;
    channel->Recognition().History[0].ErrorRate = 5.0f;
    UpdateDetection(*channel, context, kPassTime);
  }
  EXPECT_EQ(actions.Lines(), (std::vector<std::string>{"2:First - KaZiderOD", "7:First|Line in",
                                                       "2:First - KaZiderOD", "2:Second - KaZiderOD",
                                                       "7:Second|Line in", "2:Second - KaZiderOD"}));
}

struct VisibilityCase {
  std::string name;
  bool detected;
  bool window;
  bool tray;
  bool balloonTips;
  bool balloonHidden;
  std::vector<std::string> actions;
  bool recordChanged;  // the detection record was rewritten or cleared
};
void PrintTo(const VisibilityCase& c, std::ostream* out) { *out << c.name; }

class VisibilityTest : public StepTest, public ::testing::WithParamInterface<VisibilityCase> {};

// A detection is recorded and posted only while the window or the tray icon is visible. Without a
// detection the old record is cleared in either case.
TEST_P(VisibilityTest, PostsWhatTheVisibleWindowsShow) {
  const VisibilityCase& c = GetParam();
  copies.WindowVisible = c.window;
  copies.TrayVisible = c.tray;
  copies.BalloonTips = c.balloonTips;
  balloonHidden = c.balloonHidden;
  // An older detection of another clip is on record.
  channel->Recognition().Detection.Title = "Earlier";
  channel->Recognition().Detection.Serial = 7;
  channel->Recognition().Detection.Position = 12.5f;
  channel->Recognition().Detection.Duration = 180.0f;
  channel->Recognition().Integrity = 55;
  channel->Recognition().AnnouncedSerial = 7;
  if (c.detected) {
    channel->Recognition().History[0].SongServer = MakeFingerprint("Now", RandomKeys(random, 100));
    channel->Recognition().History[0].SongServer->SetSerial(8);
    channel->Recognition().History[0].ErrorRate = 20.0f;
  }

  RecognitionContext context = Context();
  UpdateDetection(*channel, context, kPassTime);

  EXPECT_EQ(actions.Lines(), c.actions);
  const DetectionRecord& d = channel->Recognition().Detection;
  // With nothing visible the new clip must leave no trace, AnnouncedSerial included. It can then
  // still be announced once something becomes visible.
  if (!c.recordChanged) {
    EXPECT_EQ(d.Title, "Earlier");
    EXPECT_EQ(d.Serial, 7);
    EXPECT_EQ(d.Position, 12.5f);
    EXPECT_EQ(channel->Recognition().Integrity, 55);
    EXPECT_EQ(channel->Recognition().AnnouncedSerial, 7);
  } else if (c.detected) {
    EXPECT_EQ(d.Title, "Now");
    EXPECT_EQ(d.Serial, 8);
    // Rate 20 at age 0: (39 - 20) / 39 is 48.7 %, rounded to 49.
    EXPECT_EQ(channel->Recognition().Integrity, 49);
    EXPECT_EQ(channel->Recognition().AnnouncedSerial, 8);
  } else {
    EXPECT_EQ(d.Title, "");
    EXPECT_TRUE(d.IsNone());
    EXPECT_EQ(d.Position, 0.0f);
    EXPECT_EQ(d.Duration, 0.0f);
    EXPECT_EQ(channel->Recognition().Integrity, 0);
    EXPECT_EQ(channel->Recognition().AnnouncedSerial, 7) << "silence does not forget the announcement";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, VisibilityTest,
    ::testing::Values(
        VisibilityCase{"DetectedInTheWindow", true, true, false, true, false,
                       {"2:Now - KaZiderOD", "7:Now|Line in"}, true},
        VisibilityCase{"DetectedAtTheTrayWithBalloons", true, false, true, true, false,
                       {"2:Now - KaZiderOD", "3:Now playing|Now", "7:Now|Line in"}, true},
        VisibilityCase{"DetectedAtTheTrayWithoutBalloons", true, false, true, false, false,
                       {"2:Now - KaZiderOD", "7:Now|Line in"}, true},
        VisibilityCase{"DetectedWithNothingVisible", true, false, false, true, false, {}, false},
        VisibilityCase{"NothingWhileABalloonShows", false, false, true, true, false, {"2:KaZiderOD", "4"}, true},
        VisibilityCase{"NothingAfterTheBalloonWasHidden", false, false, true, true, true, {"2:KaZiderOD"}, true},
        VisibilityCase{"NothingWithoutBalloonTips", false, true, true, false, false, {"2:KaZiderOD"}, true},
        VisibilityCase{"NothingWithoutTrayIcon", false, true, false, true, false, {"2:KaZiderOD"}, true},
        VisibilityCase{"NothingWithNothingVisible", false, false, false, true, false, {"2:KaZiderOD"}, true}),
    [](const auto& info) { return info.param.name; });

// --- Music through the channel ---------------------------------------------------

TEST_F(StepTest, RecognisesAClipHeardThroughTheChannel) {
  const auto clip = test_support::TestSignal(2024).Music(50.0, 11025, 1).Samples;
  // A generator of its own, so that keying the whole clip leaves the state of the one used by the
  // steps untouched.
  KeyGenerator keyer;
  const auto fingerprint = Add("Evening Tune", StreamKeyer::KeysOf(keyer, clip));
  const std::int64_t serial = fingerprint->Serial();

  // The channel hears the clip from block 40 (14.9 s) on, with noise.
  constexpr int kFirstBlock = 40;
  // More blocks than the 42 slots, so the sample ring wraps during the test. The last sample
  // needed lies at about 37.5 s, within the 50 s clip.
  constexpr int kBlocks = 60;
  std::mt19937 noise(3);
  std::uniform_int_distribution<int> hiss(-300, 300);
  auto heard = [&](int block) {
    std::vector<std::int16_t> samples;
    const auto begin = static_cast<std::size_t>((kFirstBlock + block) * AudioChannel::kSlotSamples);
    for (std::size_t i = 0; i < AudioChannel::kSlotSamples; ++i) {
      // Clamping keeps loud samples from wrapping to the opposite sign when the noise is added.
      samples.push_back(static_cast<std::int16_t>(std::clamp(clip[begin + i] + hiss(noise), -32768, 32767)));
    }
    return samples;
  };
  // Slot 0 is where the first step starts; the rest arrives through Store.
  const std::vector<std::int16_t> first = heard(0);
  std::copy(first.begin(), first.end(), channel->MutableSamples().begin());
  channel->SetSlotTime(0, memory.clock.now);

  int steps = 0;
  for (int block = 1; block <= kBlocks; ++block) {
    memory.clock.AdvanceSeconds(4096.0 / 11025.0);
    const std::vector<std::int16_t> samples = heard(block);
    const std::vector<std::uint8_t> bytes = PcmBytes(std::vector<int>(samples.begin(), samples.end()));
    ASSERT_TRUE(channel->Store(bytes.data(), bytes.size()));
    // A step also reads the slot after ReadSlot, so it may run only once that slot is complete.
    // This is why the first block is placed directly in slot 0 and the first Store already allows
    // one step.
    while ((channel->ReadSlot() + 1) % AudioChannel::kSlots != channel->WriteSlot()) {
      Step();
      ++steps;
    }
  }
  ASSERT_EQ(steps, kBlocks);

  const DetectionRecord& d = channel->Recognition().Detection;
  EXPECT_EQ(d.Title, "Evening Tune");
  EXPECT_EQ(d.Serial, serial);
  EXPECT_GT(channel->Recognition().Integrity, 20);
  // The 60 steps include 20 passes, yet the clip is announced once because its serial does not
  // change.
  EXPECT_EQ(actions.Count(kActionAnnounce), 1);
  EXPECT_EQ(actions.posted.back().first, "Evening Tune - KaZiderOD");

  // The newest key of the last pass is clip key 32 * (40 + 59) - 1; the key
  // heard at DetectedAt lies as far before it in the clip as DetectedAt lies
  // before the pass time.
  const DateTime passTime = channel->SlotTime(kBlocks % AudioChannel::kSlots);
  const double newest = (32.0 * (kFirstBlock + kBlocks - 1)) * kSecondsPerKey;
  const double heardBefore = (passTime - d.DetectedAt) * 86400.0;
  EXPECT_GT(heardBefore, 0.0);
  // The history holds eight passes of 96 keys, so a detected key cannot be older than 768 keys,
  // about 8.9 s.
  EXPECT_LT(heardBefore, 8 * 96 * kSecondsPerKey);
  // Position and time are checked against each other, because which pass supplied the winning hit
  // depends on the noise. Three keys of tolerance are about 35 ms.
  EXPECT_NEAR(d.Position, newest - heardBefore, 3 * kSecondsPerKey);
  EXPECT_FLOAT_EQ(d.Duration, static_cast<float>(fingerprint->KeyCount() * kSecondsPerKey));
}

}  // namespace
}  // namespace kaz
