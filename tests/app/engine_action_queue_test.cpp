/*
 * Checks that actions posted to an EngineActionQueue reach its signals later, from the Qt event
 * loop, and not inside the posting call. The fixture turns the signals into lines of text in seen,
 * so a test posts, runs processEvents on its own thread and compares the lines. Actions without a
 * handler and handlers that throw show up as error lines in the fake activity sink instead. The
 * BalloonHidden flag is read directly, since it too changes when an action is handled, not when it
 * is posted.
 */
#include "app/engine_action_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "app/qt_application.h"
#include "store/capture_recording.h"

namespace kaz {
namespace {

using test::FakeActivitySink;
using test::FakeClock;

class EngineActionQueueTest : public ::testing::Test {
 protected:
  EngineActionQueueTest() {
    test::EnsureQtApplication();
    QObject::connect(&queue, &EngineActionQueue::trayHint,
                     [this](const QString& hint) { Seen("hint " + hint.toStdString()); });
    QObject::connect(&queue, &EngineActionQueue::showBalloon, [this](const QString& title, const QString& text) {
      Seen("balloon " + title.toStdString() + "|" + text.toStdString());
    });
    QObject::connect(&queue, &EngineActionQueue::hideBalloon, [this] { Seen("hide"); });
    QObject::connect(&queue, &EngineActionQueue::announce, [this](const QString& title, const QString& channel) {
      Seen("announce " + title.toStdString() + "|" + channel.toStdString());
    });
    QObject::connect(&queue, &EngineActionQueue::markDisabled,
                     [this](const std::shared_ptr<IFingerprint>& fingerprint) {
                       // Keeps the bare pointer, so recording the signal adds no reference that
                       // would upset the use count the test compares.
                       marked.push_back(fingerprint.get());
                       Seen("disable");
                     });
  }

  void Seen(const std::string& what) {
    // The entry is stored before the hook runs, so a hook that throws still leaves its line in
    // seen.
    seen.push_back(what);
    if (onSignal) onSignal();
  }

  FakeActivitySink activity;
  FakeClock clock;
  EngineActionQueue queue{activity, clock};
  std::vector<std::string> seen;
  std::vector<const IFingerprint*> marked;
  std::function<void()> onSignal;
};

TEST_F(EngineActionQueueTest, DeliversEveryActionInOrderWithItsPayload) {
  CaptureRecording recording("clip");
  const std::shared_ptr<IFingerprint> fingerprint = recording.Fingerprint();
  // The recording may hold references of its own, so later counts are compared with this one and
  // not with a fixed number.
  const long references = fingerprint.use_count();

  queue.PostActionText(kActionTrayHint, "Song - KaZiderOD");
  queue.PostActionTextPair(kActionShowBalloon, "Now playing", "Song");
  queue.PostActionTextPair(kActionAnnounce, "Song", "Channel01");
  queue.PostActionFingerprint(kActionMarkDisabled, fingerprint);
  queue.PostAction(kActionHideBalloon, 0);
  EXPECT_TRUE(seen.empty()) << "posting never handles the action at once";
  EXPECT_EQ(fingerprint.use_count(), references + 1) << "the posted action holds the fingerprint";

  QCoreApplication::processEvents();

  EXPECT_EQ(seen, (std::vector<std::string>{"hint Song - KaZiderOD", "balloon Now playing|Song",
                                            "announce Song|Channel01", "disable", "hide"}));
  EXPECT_EQ(marked, (std::vector<const IFingerprint*>{fingerprint.get()}));
  EXPECT_EQ(fingerprint.use_count(), references) << "the reference is released after handling";
  EXPECT_TRUE(activity.lines.empty());
}

TEST_F(EngineActionQueueTest, ActionsPostedFromAnotherThreadKeepTheirOrder) {
  std::thread engine([&] {
    for (int i = 0; i < 50; ++i) queue.PostActionText(kActionTrayHint, std::to_string(i));
  });
  // Once the thread is joined all 50 actions are posted but none is handled, since this thread has
  // not run its event loop yet.
  engine.join();
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], "hint " + std::to_string(i));
}

TEST_F(EngineActionQueueTest, TextsAreCutTo255Characters) {
  const std::string longTitle(300, 'a');
  std::string umlauts;
  // Tells characters from bytes: 255 of these take 510 bytes in UTF-8, so a cut at 255 bytes would
  // leave only 127 whole letters.
  for (int i = 0; i < 300; ++i) umlauts += "\xC3\xA4";  // ä, two bytes each
  queue.PostActionTextPair(kActionShowBalloon, longTitle, umlauts);
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "balloon " + std::string(255, 'a') + "|" + umlauts.substr(0, 510));
}

TEST_F(EngineActionQueueTest, UnknownActionsAreReported) {
  queue.PostAction(5, 0);
  queue.PostAction(42, 17);
  QCoreApplication::processEvents();
  // The report carries the action number and the value posted with it, so action 42 with 17 reads
  // 42/17.
  EXPECT_EQ(activity.Texts(), (std::vector<std::string>{"Unhandled action: 5/0", "Unhandled action: 42/17"}));
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Error);
  EXPECT_EQ(activity.lines[0].time, clock.now);
  EXPECT_TRUE(seen.empty());
}

TEST_F(EngineActionQueueTest, TheBalloonHiddenFlagFollowsTheLastBalloonAction) {
  EXPECT_FALSE(queue.BalloonHidden().load()) << "false at start";

  struct Transition {
    int action;
    bool hiddenAfter;
  };
  // The second hide checks that a repeat leaves the flag set, and the tray hint that an unrelated
  // action does not touch it.
  const std::vector<Transition> transitions = {{kActionHideBalloon, true},  {kActionHideBalloon, true},
                                               {kActionShowBalloon, false}, {kActionTrayHint, false},
                                               {kActionHideBalloon, true},  {kActionShowBalloon, false}};
  for (std::size_t i = 0; i < transitions.size(); ++i) {
    const bool before = queue.BalloonHidden().load();
    if (transitions[i].action == kActionShowBalloon) {
      queue.PostActionTextPair(transitions[i].action, "Now playing", "Song");
    } else if (transitions[i].action == kActionTrayHint) {
      queue.PostActionText(transitions[i].action, "KaZiderOD");
    } else {
      queue.PostAction(transitions[i].action, 0);
    }
    EXPECT_EQ(queue.BalloonHidden().load(), before) << "step " << i << ": changes only when handled";
    QCoreApplication::processEvents();
    EXPECT_EQ(queue.BalloonHidden().load(), transitions[i].hiddenAfter) << "step " << i;
  }
}

TEST_F(EngineActionQueueTest, AFailingHandlerIsReportedAndLaterActionsStillArrive) {
  int calls = 0;
  // The first signal fails with an ordinary exception and the second with bad_alloc, because the
  // two are reported differently: one text carries the exception's message, the other is a fixed
  // text about memory. The third call returns normally.
  onSignal = [&] {
    ++calls;
    if (calls == 1) throw std::runtime_error("tray gone");
    if (calls == 2) throw std::bad_alloc();
  };
  queue.PostActionText(kActionTrayHint, "first");
  queue.PostActionTextPair(kActionAnnounce, "Song", "Channel01");
  queue.PostActionText(kActionTrayHint, "third");
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();  // the action 1 posted while handling

  // Action 1 has no handler in the queue, so it ends as an error line and adds nothing to seen;
  // the third hint therefore stays the last entry.
  EXPECT_EQ(activity.Texts(),
            (std::vector<std::string>{
                "Error while executing action. (@2:tray gone)",
                "Tolvane was unable to allocate more memory (Out of memory or memory too fragmented).",
                "Unhandled action: 1/0"}));
  for (const auto& line : activity.lines) EXPECT_EQ(line.kind, ActivityKind::Error);
  EXPECT_EQ(seen.back(), "hint third");
}

}  // namespace
}  // namespace kaz
