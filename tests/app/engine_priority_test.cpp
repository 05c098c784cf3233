/*
 * Applies priorities to a real waiting thread and reads the nice value back from the kernel. Linux
 * keeps a nice value for each thread, so the helper thread publishes its kernel id, and the tests
 * can change it without touching the thread they run on. Raising a priority needs a privilege, so
 * that test accepts two outcomes.
 */
#include "app/engine_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/fake_activity_sink.h"

namespace kaz {
namespace {

using test::FakeActivitySink;

// A thread that waits until the test is done with it, so that its priority
// can be set and read by its kernel id.
class WaitingThread {
 public:
  // The constructor returns only once the id is stored; 0 serves as "not yet known", since a
  // thread's kernel id is not 0.
  WaitingThread()
      : thread_([this] {
          id_.store(static_cast<int>(::gettid()));
          std::unique_lock lock(mutex_);
          done_.wait(lock, [this] { return finish_; });
        }) {
    while (id_.load() == 0) std::this_thread::yield();
  }
  // Setting the flag under the mutex keeps the wake-up from being lost between the waiter's check
  // and its sleep. The join must follow, as the thread uses these members.
  ~WaitingThread() {
    {
      std::lock_guard lock(mutex_);
      finish_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  int Id() const { return id_.load(); }
  int Nice() const { return getpriority(PRIO_PROCESS, static_cast<id_t>(Id())); }

 private:
  std::atomic<int> id_{0};
  std::mutex mutex_;
  std::condition_variable done_;
  bool finish_ = false;
  // Declared last, so that the members the thread uses are built before it starts.
  std::thread thread_;
};

TEST(EnginePriorityTest, BelowNormalLowersOnlyTheEngineThread) {
  FakeActivitySink activity;
  WaitingThread engine;
  const int ownNice = getpriority(PRIO_PROCESS, 0);
  EXPECT_EQ(EnginePriority::Apply(engine.Id(), SettingsModel::Priority::Low, activity), 5);
  EXPECT_EQ(engine.Nice(), 5);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), ownNice) << "the window thread keeps its priority";
  EXPECT_TRUE(activity.lines.empty());
}

TEST(EnginePriorityTest, NoEntryLeavesTheThreadAlone) {
  FakeActivitySink activity;
  WaitingThread engine;
  const int before = engine.Nice();
  EXPECT_EQ(EnginePriority::Apply(engine.Id(), std::nullopt, activity), std::nullopt);
  EXPECT_EQ(engine.Nice(), before);
  EXPECT_TRUE(activity.lines.empty());
}

TEST(EnginePriorityTest, AboveNormalIsRaisedOrRefusedWithAnAttentionLine) {
  FakeActivitySink activity;
  WaitingThread engine;
  const std::optional<int> nice = EnginePriority::Apply(engine.Id(), SettingsModel::Priority::High, activity);
  if (geteuid() == 0) {
    EXPECT_EQ(nice, -5);
    EXPECT_EQ(engine.Nice(), -5);
    EXPECT_TRUE(activity.lines.empty());
  } else {
    // Without the privilege the thread runs at normal priority and says so.
    EXPECT_EQ(nice, 0);
    EXPECT_EQ(engine.Nice(), 0);
    ASSERT_EQ(activity.lines.size(), 1u);
    EXPECT_EQ(activity.lines[0].kind, ActivityKind::Attention);
  }
}

}  // namespace
}  // namespace kaz
