// "&Save history as..." and "&Clear history" on the activity list.
#include "app/history_export.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>

#include "app/activity_log.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "app/qt_application.h"
#include "history/history_format.h"
#include "support/temp_dir.h"

namespace kaz::test {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  // Binary mode keeps each "\r\n" as it was written, so the comparisons see the real line ends. A
  // file that cannot be opened reads as "", just like an empty one.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TagCase {
  // A plain int, so the table can also hold numbers such as 0 and 7, which are expected to give
  // the empty tag "[]".
  int kind;
  const char* tag;
};

class HistoryExportTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(HistoryExportTagTest, EachKindHasItsTag) {
  EXPECT_STREQ(HistoryExportTag(static_cast<ActivityKind>(GetParam().kind)), GetParam().tag);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HistoryExportTagTest,
                         ::testing::Values(TagCase{1, "[DISCOVERY]"}, TagCase{2, "[INFORMATION]"}, TagCase{3, "[ATTENTION]"},
                                           TagCase{4, "[ERROR]"}, TagCase{5, "[ARROW]"}, TagCase{0, "[]"},
                                           TagCase{7, "[]"}));

class ActivityLogExportTest : public ::testing::Test {
 protected:
  ActivityLogExportTest() { test::EnsureQtApplication(); }
  FakeClock clock;
  // Built from `clock`, so it has to stay declared after it.
  ActivityLog log{clock};
  test_support::TempDir dir{"kaz-history-export"};
};

TEST_F(ActivityLogExportTest, WritesEveryLineOldestFirstWithTagDateTimeAndCrLf) {
  // Day 46000 at a quarter of the day, 06:00, well away from the fake clock's 45292.0, so a
  // mixed-up time shows in the output.
  const DateTime entryTime = 46000.25;
  // A time of 0 is expected to come out as the clock's current time, while the entry below keeps
  // the time it was given.
  log.PostActivity("Loaded 4 fingerprints", ActivityKind::Information, 0);
  log.PostActivity("Artist; \"Song\" [0:00 - 3:07] (3:07)", ActivityKind::HistoryEntry, entryTime);
  log.PostActivity("Error accessing \"x\"", ActivityKind::Error, 0);
  QCoreApplication::processEvents();

  const auto path = dir.File("history.csv");
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the save has to replace it.
  std::ofstream(path) << "an older export that must go\n";
  ASSERT_TRUE(log.SaveHistoryAs(path.string()));

  const auto stamp = [](DateTime t) { return HistoryDateText(t) + " " + HistoryTimeText(t); };
  // The semicolon and the quotes inside the texts are expected unescaped, so only the first two
  // semicolons of a line separate fields.
  EXPECT_EQ(ReadAll(path), "[INFORMATION];" + stamp(clock.now) + ";Loaded 4 fingerprints\r\n" +
                               "[ARROW];" + stamp(entryTime) + ";Artist; \"Song\" [0:00 - 3:07] (3:07)\r\n" +
                               "[ERROR];" + stamp(clock.now) + ";Error accessing \"x\"\r\n");
}

TEST_F(ActivityLogExportTest, EmptyListGivesEmptyFile) {
  const auto path = dir.File("history.csv");
  std::ofstream(path) << "old";
  ASSERT_TRUE(log.SaveHistoryAs(path.string()));
  // Checked separately because ReadAll would also return "" for a missing file.
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadAll(path), "");
}

TEST_F(ActivityLogExportTest, FileInMissingFolderIsReportedAndNothingIsWritten) {
  log.PostActivity("a line", ActivityKind::Information, 0);
  QCoreApplication::processEvents();
  const auto path = dir.File("no-such-folder/history.csv");
  EXPECT_FALSE(log.SaveHistoryAs(path.string()));
  // The failure is itself posted as an activity line, so the event loop must turn again before the
  // list holds two lines.
  QCoreApplication::processEvents();
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[1].kind, ActivityKind::Error);
  EXPECT_EQ(log.Lines()[1].text, "Error accessing \"" + path.string() + "\": Path not found");
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST_F(ActivityLogExportTest, ClearRemovesEveryLineAndLaterLinesStillArrive) {
  int cleared = 0;
  QObject::connect(&log, &ActivityLog::cleared, [&] { ++cleared; });
  for (int i = 0; i < 5; ++i) log.PostActivity("line " + std::to_string(i), ActivityKind::Information, 0);
  QCoreApplication::processEvents();
  log.ClearHistory();
  // Checked without turning the event loop: the clear takes effect at once, with one signal for
  // all five lines.
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(cleared, 1);
  log.PostActivity("after", ActivityKind::HistoryEntry, 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "after");
}

}  // namespace
}  // namespace kaz::test
