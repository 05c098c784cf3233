/*
 * Runs an EngineThread against a scripted channel, a counting step and settable window flags, to
 * pin down how rounds, pauses, locking and stopping behave. Stored buffers become pending slots; a
 * round, run by the started thread or directly through RunPendingSteps, hands them to FakeStep,
 * whose counters the tests then read. The test's own thread plays the window thread, so its pauses
 * and resumes count. State the engine thread writes is read through atomics, under EngineLock, or
 * once no step can run.
 */
#include "engine/engine_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "engine/channel_fakes.h"

namespace kaz {
namespace {

using namespace std::chrono_literals;
using test::FakeActivitySink;
using test::FakeClock;
using test::FilledBuffer;
using test::ScriptedChannel;

// Generous: only a broken engine comes near it.
constexpr auto kPatience = 10s;

// Waits until condition holds or kPatience has passed; returns the condition.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // The condition is tested before the clock, so one that already holds returns without sleeping,
  // and one that came true during the last sleep still counts past the deadline.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Counts the steps and what they saw; consumes the slot like the real step.
class FakeStep : public IChannelStep {
 public:
  void Step(AudioChannel& channel, const EngineCopies& copies) override {
    inStep = true;
    if (during) during();
    lastCopies = copies;
    if (advance) channel.AdvanceRead();
    inStep = false;
    // Counted last: once a test sees the new number, the rest of the step is done, and the atomic
    // increment makes the plain lastCopies visible to it.
    ++steps;
  }
  int Level() const override {
    ++levelReads;
    return 33;
  }

  std::atomic<int> steps{0};
  mutable std::atomic<int> levelReads{0};
  std::atomic<bool> inStep{false};
  bool advance = true;
  // Runs inside the step (engine lock held).
  std::function<void()> during;
  EngineCopies lastCopies;  // read by the test only after the steps are done
};

// Starts with the window hidden and the tray shown; the settings test passes the opposite of both
// to tell sampled values from copied ones.
class FakeWindowState : public IWindowState {
 public:
  bool WindowVisible() const override { return window; }
  bool TrayVisible() const override { return tray; }
  std::atomic<bool> window{false};
  std::atomic<bool> tray{true};
};

class EngineThreadTest : public ::testing::Test {
 protected:
  EngineThreadTest() {
    server = std::make_unique<EngineThread>(EngineThread::Services{
        step, window, std::this_thread::get_id(),
        [this](const std::string& text) { statusTexts.push_back(text); }});
    channel = MakeChannel(0);
    server->SetChannels({channel.get()});
    channel->SetActive(true);
  }
  // Ends the thread before the members go: channel is declared after server and so would be
  // destroyed first, while the engine might still be stepping it.
  ~EngineThreadTest() override { server->Stop(); }

  std::unique_ptr<ScriptedChannel> MakeChannel(int number) {
    return std::make_unique<ScriptedChannel>(number, 0, "Line " + std::to_string(number),
                                         ChannelServices{*server, activity, clock, {}});
  }

  void StoreSlots(AudioChannel& target, int count) {
    for (int i = 0; i < count; ++i) {
      const auto buffer = FilledBuffer(8192, i);
      ASSERT_TRUE(target.Store(buffer.data(), buffer.size()));
    }
  }

  FakeStep step;
  FakeWindowState window;
  FakeActivitySink activity;
  FakeClock clock;
  std::vector<std::string> statusTexts;
  std::unique_ptr<EngineThread> server;
  std::unique_ptr<ScriptedChannel> channel;
};

// Ten stores bring the read slot to 10, one short of WriteSlot 11, where no complete pair is left.
// The level is read once for the visit, not once for each of the ten steps.
TEST_F(EngineThreadTest, OneRoundWorksOffTheWholeBacklog) {
  StoreSlots(*channel, 10);  // WriteSlot 11: ten complete slot pairs from slot 0

  EXPECT_TRUE(server->RunPendingSteps());
  EXPECT_EQ(step.steps, 10);
  EXPECT_EQ(channel->ReadSlot(), 10);
  EXPECT_FALSE(channel->HasData());
  EXPECT_EQ(channel->Recognition().Signal, 33);
  EXPECT_EQ(step.levelReads, 1);

  EXPECT_FALSE(server->RunPendingSteps()) << "nothing new";
  EXPECT_EQ(step.steps, 10);
}

TEST_F(EngineThreadTest, TheThreadRunsABacklogInOneRoundUnderOneLock) {
  server->Start();
  {
    // Holding the lock keeps the engine out while the backlog builds up.
    std::lock_guard lock(server->EngineLock());
    StoreSlots(*channel, 10);
  }
  ASSERT_TRUE(Eventually([&] { return step.steps == 10; }));
  EXPECT_EQ(step.levelReads, 1) << "the ten steps belong to one visit of the channel";
  // The count reaches ten inside the last step, with the engine lock still held; taking the lock
  // waits until the engine lets go of the channel.
  std::lock_guard lock(server->EngineLock());
  EXPECT_EQ(channel->ReadSlot(), 10);
  EXPECT_EQ(channel->Recognition().Signal, 33);
}

TEST_F(EngineThreadTest, TheThreadTakesASlotStoredWhileItIdles) {
  server->Start();
  server->PauseEngine();  // an idle round has passed: the engine waits now
  server->ResumeEngine();
  StoreSlots(*channel, 1);
  ASSERT_TRUE(Eventually([&] { return step.steps == 1; }));
}

TEST_F(EngineThreadTest, OnlyActiveChannelsWithNewDataAreStepped) {
  auto second = MakeChannel(1);
  auto idle = MakeChannel(2);
  second->SetActive(true);
  server->SetChannels({channel.get(), second.get(), idle.get()});
  idle->Reset();
  StoreSlots(*channel, 2);
  StoreSlots(*second, 3);
  StoreSlots(*idle, 4);

  EXPECT_TRUE(server->RunPendingSteps());
  EXPECT_EQ(step.steps, 5);
  EXPECT_EQ(channel->ReadSlot(), 2);
  EXPECT_EQ(second->ReadSlot(), 3);
  EXPECT_EQ(idle->ReadSlot(), 0) << "a channel that is off is not stepped";
  EXPECT_TRUE(idle->HasData());
}

// Three slots wait and the read slot does not move, so a loop that ran until HasData turned false
// would not end. The visit has to stop after one step without progress, and the round still
// reports work done.
TEST_F(EngineThreadTest, AStepThatDoesNotAdvanceCannotStallTheRound) {
  step.advance = false;
  StoreSlots(*channel, 3);
  EXPECT_TRUE(server->RunPendingSteps());
  EXPECT_EQ(step.steps, 1);
}

TEST_F(EngineThreadTest, PausesNestAndTheLastResumeEndsThem) {
  server->Start();
  server->PauseEngine();
  server->PauseEngine();
  EXPECT_TRUE(server->PauseAcknowledged());
  server->ResumeEngine();
  EXPECT_TRUE(server->EnginePaused());
  EXPECT_EQ(statusTexts.back(), "Engine paused");

  // Still paused: neither the thread nor a direct round touches the channel.
  StoreSlots(*channel, 2);
  EXPECT_FALSE(server->RunPendingSteps());
  // That nothing happens cannot be polled for, so the thread gets time to make a wrong step.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(step.steps, 0);

  server->ResumeEngine();
  EXPECT_FALSE(server->EnginePaused());
  EXPECT_FALSE(server->PauseAcknowledged()) << "an acknowledgement ends with its pause";
  // Each pause and resume reports the state it leaves: two pauses and the inner resume give the
  // text, the last resume clears it.
  EXPECT_EQ(statusTexts, (std::vector<std::string>{"Engine paused", "Engine paused", "Engine paused", ""}));
  ASSERT_TRUE(Eventually([&] { return step.steps == 2; }));
}

TEST_F(EngineThreadTest, PauseEngineReturnsOnlyOutsideAStep) {
  std::atomic<bool> stepStarted{false};
  step.during = [&] {
    stepStarted = true;
    std::this_thread::sleep_for(100ms);
  };
  server->Start();
  StoreSlots(*channel, 1);
  // Puts the pause inside the step's 100 ms sleep; pausing earlier could meet an engine that has
  // not begun.
  ASSERT_TRUE(Eventually([&] { return stepStarted.load(); }));

  server->PauseEngine();

  EXPECT_FALSE(step.inStep) << "PauseEngine returned while a step ran";
  // The step counts itself last, so 1 means it ran to its end before PauseEngine returned.
  EXPECT_EQ(step.steps, 1);
  EXPECT_TRUE(server->PauseAcknowledged());
  server->ResumeEngine();
}

TEST_F(EngineThreadTest, PauseAndResumeFromAnotherThreadDoNothing) {
  server->Start();
  auto elsewhere = std::async(std::launch::async, [&] { server->PauseEngine(); });
  ASSERT_EQ(elsewhere.wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(server->EnginePaused());
  EXPECT_TRUE(statusTexts.empty());

  server->PauseEngine();
  std::async(std::launch::async, [&] { server->ResumeEngine(); }).wait();
  EXPECT_TRUE(server->EnginePaused()) << "only the window thread may resume";
  server->ResumeEngine();
}

// No thread exists that could acknowledge, so the pause must not wait for one; it still holds back
// direct rounds until the resume.
TEST_F(EngineThreadTest, WithoutTheThreadAPauseIsAcknowledgedAtOnce) {
  server->PauseEngine();
  EXPECT_TRUE(server->EnginePaused());
  EXPECT_TRUE(server->PauseAcknowledged());
  StoreSlots(*channel, 2);
  EXPECT_FALSE(server->RunPendingSteps());
  server->ResumeEngine();
  EXPECT_TRUE(server->RunPendingSteps());
  EXPECT_EQ(step.steps, 2);
}

TEST_F(EngineThreadTest, SettingsCopiesLeaveTheSampledWindowStateAlone) {
  server->Start();
  server->PauseEngine();  // the window state was sampled before the idle round
  {
    std::lock_guard lock(server->EngineLock());
    EXPECT_FALSE(server->Copies().WindowVisible);
    EXPECT_TRUE(server->Copies().TrayVisible);
  }
  EngineCopies settings;
  settings.BalloonTips = false;
  settings.HighIntegrity = true;
  settings.DeepSearch = false;
  settings.KeepLongest = false;
  settings.WindowVisible = true;
  settings.TrayVisible = false;
  server->SetCopies(settings);
  server->ResumeEngine();

  StoreSlots(*channel, 1);
  ASSERT_TRUE(Eventually([&] { return step.steps == 1; }));
  std::lock_guard lock(server->EngineLock());
  const EngineCopies& seen = step.lastCopies;
  EXPECT_FALSE(seen.BalloonTips);
  EXPECT_TRUE(seen.HighIntegrity);
  EXPECT_FALSE(seen.DeepSearch);
  EXPECT_FALSE(seen.KeepLongest);
  EXPECT_FALSE(seen.WindowVisible) << "sampled by the engine, not copied";
  EXPECT_TRUE(seen.TrayVisible);
}

TEST_F(EngineThreadTest, StopEndsTheThreadAndLeavesSlotsForLater) {
  server->Start();
  ASSERT_TRUE(server->Running());
  server->PauseEngine();
  // Stop comes while paused, so it must end a thread that is being held back; the matching resume
  // follows afterwards and lets the direct round below run.
  server->Stop();
  EXPECT_FALSE(server->Running());
  server->ResumeEngine();

  StoreSlots(*channel, 2);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(step.steps, 0) << "no thread runs steps any more";
  EXPECT_TRUE(server->RunPendingSteps());
  EXPECT_EQ(step.steps, 2);
}

TEST_F(EngineThreadTest, BufferOverrunIsSilentWhileTheEnginePauseIsAcknowledged) {
  server->Start();
  server->PauseEngine();
  // Writing starts at slot 1, as ten stores leading to 11 show; 28 stores reach 29, which is slot
  // 2 after one lap of 27.
  for (int i = 0; i < 28; ++i) {
    const auto buffer = FilledBuffer(8192, i);
    channel->StoreBuffer(buffer.data(), buffer.size());
  }
  EXPECT_TRUE(activity.lines.empty());
  EXPECT_EQ(channel->WriteSlot(), 2);
  // Without the thread nothing consumes the slots after the pause ends.
  server->Stop();
  server->ResumeEngine();

  // One more full lap from slot 2 passes the unread slots once, now without a pause, so exactly
  // one overrun is reported.
  for (int i = 0; i < 27; ++i) {
    const auto buffer = FilledBuffer(8192, i);
    channel->StoreBuffer(buffer.data(), buffer.size());
  }
  EXPECT_EQ(activity.Count("Line 0: Buffer overrun"), 1);
}

}  // namespace
}  // namespace kaz
