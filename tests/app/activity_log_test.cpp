/*
 * Posts lines to the log from one or several threads and checks what comes out after Qt's event
 * queue has run. Posting does not show a line by itself, so each test posts first, calls
 * processEvents, and then looks at the lines. A clock that stands still makes the time of lines
 * posted with 0 predictable.
 */
#include "app/activity_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>
#include <vector>

#include "app/qt_application.h"

namespace kaz {
namespace {

// Its time differs from the 44000.25 posted below, so a replaced 0 and a kept time can be told
// apart.
class FixedClock : public IClock {
 public:
  DateTime Now() const override { return 45000.5; }
};

TEST(ActivityLogTest, LinesArriveOnlyThroughTheEventQueueAndInOrder) {
  test::EnsureQtApplication();
  FixedClock clock;
  ActivityLog log(clock);
  std::vector<std::string> seen;
  QObject::connect(&log, &ActivityLog::lineAdded, [&](const ActivityLine& line) { seen.push_back(line.text); });

  log.PostActivity("first", ActivityKind::Information, 0);
  log.PostActivity("second", ActivityKind::Error, 44000.25);
  EXPECT_TRUE(log.Lines().empty()) << "a post returns before the line is shown";
  QCoreApplication::processEvents();

  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(log.Lines()[0].time, 45000.5) << "time 0 stands for now";
  EXPECT_EQ(log.Lines()[1].time, 44000.25);
  EXPECT_EQ(log.Lines()[1].kind, ActivityKind::Error);
}

TEST(ActivityLogTest, LinesFromOtherThreadsKeepEachThreadsOrder) {
  test::EnsureQtApplication();
  FixedClock clock;
  ActivityLog log(clock);
  auto poster = [&](char tag) {
    for (int i = 0; i < 200; ++i) log.PostActivity(std::string(1, tag) + std::to_string(i), ActivityKind::Information, 0);
  };
  std::thread a(poster, 'a'), b(poster, 'b');
  a.join();
  b.join();
  QCoreApplication::processEvents();
  ASSERT_EQ(log.Lines().size(), 400u);
  int nextA = 0, nextB = 0;
  for (const auto& line : log.Lines()) {
    // The threads may interleave freely, so each tag counts on its own: after "a3" the next a-line
    // must be "a4".
    int& next = line.text[0] == 'a' ? nextA : nextB;
    EXPECT_EQ(line.text.substr(1), std::to_string(next++));
  }
}

TEST(ActivityLogTest, KeepsTheNewest1000LinesAndCutsTextsTo255Characters) {
  test::EnsureQtApplication();
  FixedClock clock;
  ActivityLog log(clock);
  // With the long line below, 1006 lines are posted; the six oldest, "0" to "5", drop out.
  for (int i = 0; i < 1005; ++i) log.PostActivity(std::to_string(i), ActivityKind::Information, 0);
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "\xC3\xA9";  // é, two bytes each
  log.PostActivity(longText, ActivityKind::Attention, 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(log.Lines().size(), ActivityLog::kMaxLines);
  EXPECT_EQ(log.Lines().front().text, "6");
  EXPECT_EQ(log.Lines().back().text.size(), 255u * 2) << "255 characters, none split";
}

}  // namespace
}  // namespace kaz
