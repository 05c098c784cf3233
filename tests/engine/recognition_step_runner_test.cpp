#include "engine/recognition_step_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "common/mutex_lock.h"
#include "engine/channel_fakes.h"
#include "engine/match_verifier.h"
#include "engine/matching_fixture.h"
#include "store/fingerprint_data.h"

namespace kaz {
namespace {

// Keeps a copy of what each step told it.
class RecordingListener : public IKeyListener {
 public:
  struct Heard {
    int channel;
    std::vector<std::uint32_t> keys;
    std::vector<std::int16_t> block;
    DateTime time;
    bool named;
    int namedStartKeysAgo;
    int namedKeys;
  };
  void KeysComputed(const StepKeys& step) override {
    heard.push_back({step.channel, {step.keys.begin(), step.keys.end()}, {step.block.begin(), step.block.end()}, step.time,
                     step.named, step.namedStartKeysAgo, step.namedKeys});
  }
  std::vector<Heard> heard;
};

class RunnerTest : public ::testing::Test {
 protected:
  static constexpr DateTime kSlotTime = 45300.5;

  RunnerTest() : channel(std::make_unique<test::TestChannel>(engine, memory.activity, memory.clock)) {
    std::mt19937 noise(11);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    for (auto& s : channel->MutableSamples()) s = static_cast<std::int16_t>(sample(noise));
  }

  // A step of slot 41, whose keys wrap round the end of the key ring.
  void StepSlot41() {
    MutexLock lock(channel->EngineLock());
    channel->SetReadSlot(41);
    channel->SetSlotTime(0, kSlotTime);
    channel->Recognition().KeyWrite = 2040;
    channel->Recognition().StepCount = 0;
    runner.Step(*channel, copies);
  }

  std::vector<std::uint32_t> RingKeys() {
    MutexLock lock(channel->EngineLock());
    const auto& ring = channel->Recognition().KeyRing;
    std::vector<std::uint32_t> keys(ring.begin() + 2040, ring.end());
    keys.insert(keys.end(), ring.begin(), ring.begin() + 24);
    return keys;
  }

  test::TestMemory memory;
  KeyGenerator generator;
  MatchVerifier verifier;
  HitTable hits;
  std::vector<std::shared_ptr<ICaptureRecording>> captures;
  test::RecordingActions actions;
  EngineCopies copies;
  std::atomic<bool> balloonHidden{false};
  test::StubChannelEngine engine;
  std::unique_ptr<test::TestChannel> channel;
  RecognitionStepRunner runner{RecognitionStepRunner::Parts{generator, memory, verifier, hits, captures, memory.activity,
                                                            actions, memory.clock, balloonHidden}};
  RecordingListener listener;
};

TEST_F(RunnerTest, ListenerHearsTheStepsKeysItsNewestBlockAndItsTime) {
  runner.SetKeyListener(&listener);
  StepSlot41();
  ASSERT_EQ(listener.heard.size(), 1u);
  const RecordingListener::Heard& heard = listener.heard[0];
  EXPECT_EQ(heard.channel, channel->Number());
  EXPECT_EQ(heard.keys, RingKeys());
  // Slot 0 comes after slot 41: the block the last key covers.
  const auto samples = channel->Samples();
  EXPECT_EQ(heard.block, std::vector<std::int16_t>(samples.begin(), samples.begin() + AudioChannel::kSlotSamples));
  EXPECT_EQ(heard.time, kSlotTime);
  EXPECT_FALSE(heard.named);
}

// The newest pass's hit places the named clip: its key 500 lined up with
// ring index 2030, ten keys before the ring's write position of 2040 when the
// step began, so the clip's key 0 lies 500 + 10 + 32 - 1 keys before the
// step's last key.
TEST_F(RunnerTest, TheNewestHitPlacesTheNamedClipInTheInput) {
  runner.SetKeyListener(&listener);
  auto song = std::make_shared<FingerprintData>();
  song->AddKeys(std::vector<std::uint32_t>(1200, 7u));
  {
    MutexLock lock(channel->EngineLock());
    FoundItem& best = channel->Recognition().History[0];
    best.SongServer = song;
    best.RingEnd = 2030 + AudioChannel::kKeyRingSize;
    best.KeyPosition = 500;
  }
  StepSlot41();
  ASSERT_EQ(listener.heard.size(), 1u);
  EXPECT_TRUE(listener.heard[0].named);
  EXPECT_EQ(listener.heard[0].namedStartKeysAgo, 500 + 10 + 31);
  EXPECT_EQ(listener.heard[0].namedKeys, 1200);
}

// A detection still shown after its clip ended marks nothing: only a hit does.
TEST_F(RunnerTest, ALingeringDetectionWithoutAHitMarksNothing) {
  runner.SetKeyListener(&listener);
  {
    MutexLock lock(channel->EngineLock());
    channel->Recognition().Detection.Serial = 1030;
  }
  StepSlot41();
  ASSERT_EQ(listener.heard.size(), 1u);
  EXPECT_FALSE(listener.heard[0].named);
  EXPECT_EQ(listener.heard[0].namedStartKeysAgo, -1);
}

TEST_F(RunnerTest, NoListenerHearsNothingAndTheStepStaysTheSame) {
  runner.SetKeyListener(&listener);
  runner.SetKeyListener(nullptr);
  StepSlot41();
  EXPECT_TRUE(listener.heard.empty());
}

}  // namespace
}  // namespace kaz
