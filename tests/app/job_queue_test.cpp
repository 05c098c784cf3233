// One job at a time: the queue itself, and the fingerprint memory's work
// behind it — a hand-off or a clear that comes while the key index is being
// ordered waits for the ordering instead of running inside it.
#include "app/job_queue.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/await_completion.h"
#include "app/dispatcher_fixture.h"
#include "app/handoff_receiver.h"
#include "app/qt_application.h"
#include "common/handoff_block.h"
#include "common/handoff_frame.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_file.h"
#include "store/index_value.h"
#include "store/lookup_result.h"

namespace kaz {
namespace {

class JobQueueTest : public ::testing::Test {
 protected:
  JobQueueTest() { test::EnsureQtApplication(); }

  // A job that records its start and ends in a later turn of the event loop.
  JobQueue::Job Later(const std::string& name) {
    return [this, name](JobQueue::Done done) {
      events.push_back("start " + name);
      QTimer::singleShot(1, &context, [this, name, done] {
        events.push_back("end " + name);
        done();
      });
    };
  }

  QObject context;
  std::vector<std::string> errors;
  JobQueue jobs{[this](const std::string& error) { errors.push_back(error); }};
  std::vector<std::string> events;
};

TEST_F(JobQueueTest, JobsRunOneAtATimeInTheOrderPosted) {
  jobs.Post(Later("a"));
  jobs.Post(Later("b"));
  jobs.Post([this](JobQueue::Done done) {
    events.push_back("start c");
    done();
  });
  // The first starts at once, the others wait.
  EXPECT_EQ(events, std::vector<std::string>{"start a"});
  EXPECT_TRUE(jobs.Running());
  EXPECT_EQ(jobs.Waiting(), 2u);

  jobs.RunUntilIdle();

  EXPECT_EQ(events, (std::vector<std::string>{"start a", "end a", "start b", "end b", "start c"}));
  EXPECT_TRUE(jobs.Idle());
}

TEST_F(JobQueueTest, AJobThatThrowsIsReportedAndTheNextRuns) {
  jobs.Post([](JobQueue::Done) { throw std::runtime_error("Out of memory."); });
  jobs.Post(Later("next"));
  jobs.RunUntilIdle();
  EXPECT_EQ(errors, std::vector<std::string>{"Out of memory."});
  EXPECT_EQ(events, (std::vector<std::string>{"start next", "end next"}));
}

TEST_F(JobQueueTest, ADoneCalledTwiceEndsTheJobOnce) {
  JobQueue::Done first;
  jobs.Post([&](JobQueue::Done done) {
    first = done;
    done();
  });
  jobs.Post(Later("b"));
  jobs.Post(Later("c"));
  // A late second call must not end the job that runs by then.
  QTimer::singleShot(0, &context, [&] { first(); });
  jobs.RunUntilIdle();
  EXPECT_EQ(events, (std::vector<std::string>{"start b", "end b", "start c", "end c"}));
}

TEST_F(JobQueueTest, WaitingFromInsideAnEventLoopIsRefused) {
  std::vector<std::string> refusals;
  QEventLoop loop;
  QTimer::singleShot(0, &context, [&] {
    try {
      jobs.RunUntilIdle();
    } catch (const std::logic_error& e) {
      refusals.push_back(e.what());
    }
    try {
      AwaitCompletion([](std::function<void()> done) { done(); });
    } catch (const std::logic_error& e) {
      refusals.push_back(e.what());
    }
    loop.quit();
  });
  loop.exec();
  EXPECT_EQ(refusals.size(), 2u);
}

// --- The fingerprint memory behind the queue -----------------------------------

class MemoryJobsTest : public test::DispatcherFixture {
 protected:
  MemoryJobsTest() {
    // Enough fingerprints that the index is appended to and sorted once,
    // and more pairs than one page of the sort.
    for (int i = 0; i < 60; ++i) {
      const std::string name = "Song " + std::to_string(i);
      MakeKaf(fpFolder / (name + ".kaf"), name, 1200 + i);
    }
    library->MarkIndexUnsorted();
    for (int i = 0; i < 60; ++i) library->LoadFingerprintFile(fpFolder / ("Song " + std::to_string(i) + ".kaf"));
    activity.lines.clear();
  }

  // The key index's own promise: ascending keys.
  void ExpectOrdered() const {
    const KeyIndexTable& index = library->KeyIndex();
    ASSERT_TRUE(index.Sorted());
    for (int i = 1; i < index.Count(); ++i) {
      ASSERT_LE(index.Get(i - 1).key, index.Get(i).key) << "pair " << i;
    }
  }

  // A fingerprint file whose keys no other fingerprint has.
  static constexpr std::uint32_t kOwnKeys = 0x900000;
  static void MakeOwnKaf(const std::filesystem::path& path, const std::string& name, int keys) {
    FingerprintData fingerprint;
    std::vector<std::uint32_t> values;
    for (int i = 0; i < keys; ++i) values.push_back(kOwnKeys + static_cast<std::uint32_t>(i));
    fingerprint.AddKeys(values);
    WriteFingerprintFile(fingerprint, name, path);
  }

  // Every key of the fingerprint in `slot` (made by MakeOwnKaf) is found
  // under that slot.
  void ExpectFindable(int slot, int keys) const {
    auto result = std::make_unique<LookupResult>();
    for (int p = 0; p < keys; ++p) {
      library->KeyIndex().Lookup(kOwnKeys + static_cast<std::uint32_t>(p), *result);
      bool found = false;
      for (int v = 0; v < result->count; ++v) found = found || UnpackFingerprint(result->values[v]) == slot;
      EXPECT_TRUE(found) << "key " << p;
    }
  }

  void PostOptimize() {
    jobs.Post([this](JobQueue::Done done) { library->StartOptimizeIndex(true, std::move(done)); });
  }

  HandoffReceiver receiver{messages, [this] { return &dispatcher; }, jobs};
};

TEST_F(MemoryJobsTest, AHandOffDuringTheOrderingWaitsAndTheIndexStaysValid) {
  MakeOwnKaf(srcFolder / "handed.kaf", "handed", 8);
  bool loadedWhileSorting = false;
  clips.onAdd = [&](const test::FakeClipView::Item&) { loadedWhileSorting = wait.showing; };
  PostOptimize();
  ASSERT_TRUE(jobs.Running());
  ASSERT_EQ(wait.shownTexts, std::vector<std::string>{"Optimizing database..."});

  // The second copy's names arrive while the index is being ordered.
  EXPECT_EQ(receiver.HandleCopyData(kHandoffTag, BuildHandoffBlock({(srcFolder / "handed.kaf").string()})), 1);
  EXPECT_EQ(jobs.Waiting(), 1u);
  EXPECT_EQ(library->SongList().FindByName("handed"), -1) << "handled inside the running ordering";

  jobs.RunUntilIdle();

  EXPECT_FALSE(loadedWhileSorting);
  const int slot = library->SongList().FindByName("handed");
  ASSERT_GE(slot, 0);
  ExpectOrdered();
  ExpectFindable(slot, 8);
  EXPECT_TRUE(engine.Balanced());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MemoryJobsTest, AClearDuringTheOrderingWaitsForIt) {
  PostOptimize();
  jobs.Post([this](JobQueue::Done done) {
    library->ClearFingerprintMemory();
    done();
  });
  EXPECT_EQ(library->SongList().NamedCount(), 60) << "cleared in the middle of the ordering";
  EXPECT_EQ(activity.Count("Memory cleared"), 0);

  jobs.RunUntilIdle();

  EXPECT_EQ(library->SongList().NamedCount(), 0);
  EXPECT_EQ(library->KeyIndex().Count(), 0);
  EXPECT_EQ(activity.Count("Memory cleared"), 1);
  EXPECT_EQ(wait.doneCount, 1);
  EXPECT_TRUE(engine.Balanced());
}

TEST_F(MemoryJobsTest, TheEngineIsPausedOnlyWhileTheIndexIsOrdered) {
  PostOptimize();
  EXPECT_TRUE(engine.Paused()) << "the engine reads the index being sorted";
  jobs.RunUntilIdle();
  EXPECT_TRUE(engine.Balanced());
  ExpectOrdered();
}

TEST_F(MemoryJobsTest, AFailingDropLeavesTheEngineRunningAndTheQueueFree) {
  MakeKaf(srcFolder / "dropped.kaf", "dropped");
  clips.onAdd = [](const test::FakeClipView::Item&) { throw std::runtime_error("Out of memory."); };
  jobs.Post([this](JobQueue::Done done) {
    dispatcher.StartDrop({(srcFolder / "dropped.kaf").string()}, std::move(done));
  });
  jobs.Post([this](JobQueue::Done done) {
    library->ClearFingerprintMemory();
    done();
  });
  jobs.RunUntilIdle();
  EXPECT_TRUE(engine.Balanced());
  EXPECT_EQ(activity.Count("Out of memory."), 1);
  EXPECT_EQ(activity.Count("Memory cleared"), 1) << "the next job ran";
}

}  // namespace
}  // namespace kaz
