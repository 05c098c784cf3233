// The recorder's list is the engine's capture list: every change must be
// made while the engine is paused, and removing must take out exactly the
// one entry.
#include "app/fpt_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/counting_engine_pause.h"
#include "store/fingerprint_data.h"

namespace kaz::test {
namespace {

using Recordings = std::vector<std::shared_ptr<ICaptureRecording>>;

// A pause that also notes the list's size at every pause and resume, so a
// test sees whether the list changed inside the pause.
class ListWatchingPause : public CountingEnginePause {
 public:
  // Keeps a reference to the fixture's list, so each sample below is its live size; the list must
  // outlive this object.
  explicit ListWatchingPause(const Recordings& list) : list_(list) {}
  void PauseEngine() override {
    CountingEnginePause::PauseEngine();
    // Sampled after the base call here and before it in ResumeEngine, so both samples lie inside
    // the paused span. A change made before pausing or after resuming leaves the two sizes equal.
    sizeAtPause.push_back(list_.size());
  }
  void ResumeEngine() override {
    sizeAtResume.push_back(list_.size());
    CountingEnginePause::ResumeEngine();
  }

  std::vector<std::size_t> sizeAtPause;
  std::vector<std::size_t> sizeAtResume;

 private:
  const Recordings& list_;
};

class FptRecorderTest : public ::testing::Test {
 protected:
  std::shared_ptr<ICaptureRecording> NewRecording(const std::string& name) { return std::make_shared<CaptureRecording>(name); }

  // Members are built in this order, so the list exists before the engine and recorder that are
  // given it, and is destroyed after them.
  Recordings list;
  ListWatchingPause engine{list};
  RecursiveMutex engineLock;
  FptRecorder recorder{list, engine, engineLock};
};

TEST_F(FptRecorderTest, AddGivesAFreshFingerprintBindsTheChannelAndAppendsWhilePaused) {
  auto recording = NewRecording("old");
  const std::uint32_t leftOver[] = {1, 2, 3};
  recording->Fingerprint()->AddKeys(leftOver);
  // Taken before the add, so the comparison below tells a replaced fingerprint from one that was
  // merely emptied of its three keys.
  const auto before = recording->Fingerprint();

  recorder.AddRecording(recording, 3);

  EXPECT_NE(recording->Fingerprint(), before);
  EXPECT_EQ(recording->Fingerprint()->KeyCount(), 0);
  EXPECT_EQ(recording->Fingerprint()->Name(), "");
  EXPECT_FALSE(recording->Fingerprint()->RecordBacked()) << "keys are appended to block storage";
  EXPECT_EQ(recording->ChannelIndex(), 3);
  EXPECT_EQ(recording->IsActive(), 1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], recording);
  EXPECT_TRUE(engine.Balanced());
  // Whole vectors are compared, so a second pause would fail too: one pause at size 0, one resume
  // at size 1.
  EXPECT_EQ(engine.sizeAtPause, (std::vector<std::size_t>{0}));
  EXPECT_EQ(engine.sizeAtResume, (std::vector<std::size_t>{1}));
  EXPECT_TRUE(recorder.Contains(*recording));
}

TEST_F(FptRecorderTest, RemoveTakesOutExactlyThatEntryAndKeepsTheOrder) {
  struct Case {
    const char* name;
    int removed;  // index into a, b, c, d
    std::vector<int> left;
  };
  const std::vector<Case> cases = {
      {"first", 0, {1, 2, 3}},
      {"middle", 2, {0, 1, 3}},
      {"last", 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, and the sizes 4 and 3 expected below hold only if each starts
    // from an empty list.
    list.clear();
    engine.sizeAtPause.clear();
    engine.sizeAtResume.clear();
    std::vector<std::shared_ptr<ICaptureRecording>> recordings;
    for (const char* name : {"a", "b", "c", "d"}) {
      recordings.push_back(NewRecording(name));
      recorder.AddRecording(recordings.back(), 0);
    }
    const std::uint32_t keys[] = {7, 8};
    // Keys go in after AddRecording, because adding gives the recording a fresh fingerprint and
    // earlier keys would be lost with it.
    recordings[c.removed]->Fingerprint()->AddKeys(keys);

    recorder.RemoveRecording(recordings[c.removed]);

    EXPECT_EQ(recordings[c.removed]->IsActive(), 0);
    EXPECT_EQ(recordings[c.removed]->Fingerprint()->KeyCount(), 2) << "the keys stay with the recording";
    Recordings expected;
    // Built from the same pointers, so the comparison checks identity as well as order: removing
    // index 2 must leave a, b, d.
    for (int i : c.left) expected.push_back(recordings[i]);
    EXPECT_EQ(list, expected);
    for (int i : c.left) EXPECT_EQ(recordings[i]->IsActive(), 1);
    // The four adds left earlier samples, so back() picks the pause made by the removal.
    EXPECT_EQ(engine.sizeAtPause.back(), 4u);
    EXPECT_EQ(engine.sizeAtResume.back(), 3u) << "removed while the engine was paused";
    EXPECT_TRUE(engine.Balanced());
  }
}

TEST_F(FptRecorderTest, RemovingAnUnknownRecordingOnlyDeactivatesIt) {
  auto a = NewRecording("a");
  auto b = NewRecording("b");
  recorder.AddRecording(a, 0);
  recorder.AddRecording(b, 1);
  auto stranger = NewRecording("stranger");
  // Set by hand, as this recording did not go through AddRecording; the 0 expected below must then
  // come from the removal.
  stranger->SetActive(1);

  recorder.RemoveRecording(stranger);
  recorder.RemoveRecording(nullptr);

  EXPECT_EQ(stranger->IsActive(), 0);
  EXPECT_EQ(list, (Recordings{a, b}));
  EXPECT_EQ(a->IsActive(), 1);
  EXPECT_EQ(b->IsActive(), 1);
  EXPECT_TRUE(engine.Balanced());
}

TEST_F(FptRecorderTest, RemovingTwiceLeavesTheOthersAlone) {
  auto a = NewRecording("a");
  auto b = NewRecording("b");
  recorder.AddRecording(a, 0);
  recorder.AddRecording(b, 0);
  recorder.RemoveRecording(a);
  // With a gone, b now stands at index 0, so a removal that went by a's old position would take b.
  recorder.RemoveRecording(a);
  EXPECT_EQ(list, (Recordings{b}));
  EXPECT_EQ(recorder.Count(), 1u);
}

TEST_F(FptRecorderTest, KeyCountWaitsForTheEngineLock) {
  auto recording = NewRecording("r");
  recorder.AddRecording(recording, 0);
  std::vector<std::uint32_t> keys(40, 5);
  // Held before the reader starts, so KeyCount cannot get in ahead of the first append.
  std::unique_lock engineStep(engineLock);
  recording->Fingerprint()->AddKeys(keys);
  std::atomic<int> seen{-1};
  std::thread window([&] { seen = recorder.KeyCount(*recording); });
  // Gives the reader time to reach the lock. On a slow machine it may not have started yet, which
  // can hide an early read but cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seen, -1) << "read while the engine was still appending";
  recording->Fingerprint()->AddKeys(keys);
  // Must come before join: the reader waits for this lock, and joining while holding it would
  // hang.
  engineStep.unlock();
  window.join();
  // Both appends of 40 keys are counted, so the read happened after the second one.
  EXPECT_EQ(seen, 80);
}

}  // namespace
}  // namespace kaz::test
