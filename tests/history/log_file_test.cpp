/*
 * Checks the log file that the history writes: line format, appending, the logging switch and a
 * path that cannot be opened, plus the date and time texts used in its lines. Each file test
 * points the settings at a temporary directory, plays clips through the harness and compares the
 * file's bytes or the recorded activity lines.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "history/history_fixture.h"
#include "history/history_format.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kaz::test {
namespace {

// Binary mode keeps "\r\n" visible on every platform. A file that cannot be opened reads as an
// empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plays clip `serial` from `from` to `to` seconds and switches the channel off,
// which writes its entry.
void PlayAndStop(HistoryHarness& h, std::int64_t serial, float from, float to) {
  h.channel->MarkActive(true);
  h.Show(serial, from);
  h.history.Step(0);
  // Clock and position advance by the same amount, so both matches imply the same start of the
  // clip and count as one play.
  h.clock.AdvanceSeconds(to - from);
  h.Show(serial, to);
  h.history.Step(0);
  h.channel->MarkActive(false);
  h.history.Step(0);
}

class LogFileTest : public ::testing::Test {
 protected:
  LogSettings Logging(const std::string& format = LogSettings{}.logFormat) {
    LogSettings s;
    s.logging = true;
    s.logFile = dir.File("soundclips_log.csv").string();
    s.logFormat = format;
    return s;
  }
  test_support::TempDir dir{"kaz-history"};
};

TEST_F(LogFileTest, DefaultFormatLineEndsInCrLf) {
  HistoryHarness h(Logging());
  // Taken before playing, because the line carries the time of the first match and PlayAndStop
  // moves the clock on.
  const DateTime seen = h.clock.now;
  PlayAndStop(h, 1, 10.0f, 11.6f);
  // 10.0 - 1.5 = 8.5 rounds to the even 8, and 11.6 + 0.3 = 11.9 to 12. The duration agrees with
  // these rounded ends, 12 - 8 = 4; the unrounded 3.4 would show as 3.
  EXPECT_EQ(ReadAll(dir.File("soundclips_log.csv")),
            HistoryDateText(seen) + " " + HistoryTimeText(seen) + ";A;0:08;0:12;0:04\r\n");
}

TEST_F(LogFileTest, AppendsToExistingLogWithoutTruncating) {
  {
    // The inner scope closes the stream, so the old line is on disk before the history appends.
    std::ofstream out(dir.File("soundclips_log.csv"), std::ios::binary);
    out << "older line\r\n";
  }
  HistoryHarness h(Logging("%title;%channel"));
  PlayAndStop(h, 1, 10.0f, 20.0f);
  PlayAndStop(h, 2, 30.0f, 40.0f);
  EXPECT_EQ(ReadAll(dir.File("soundclips_log.csv")), "older line\r\nA;Line In\r\nB;Line In\r\n");
}

TEST_F(LogFileTest, FixedFormatAndSeparatorInTitleAreWrittenUnchanged) {
  HistoryHarness h(Logging("fixed line"));
  PlayAndStop(h, 1, 10.0f, 20.0f);
  PlayAndStop(h, 2, 10.0f, 20.0f);
  EXPECT_EQ(ReadAll(dir.File("soundclips_log.csv")), "fixed line\r\nfixed line\r\n");

  // New settings apply to a history already in use, and the next entry goes to the same file.
  h.history.SetSettings(Logging("%title;%begin"));
  h.channel->MarkActive(true);
  h.history.Step(0);
  // Filled by hand because Show only makes one-letter titles.
  h.channel->Recognition().Detection.Serial = 3;
  h.channel->Recognition().Detection.Title = "Artist; \"Song\"";
  h.channel->Recognition().Detection.Position = 5.0f;
  h.channel->Recognition().Detection.DetectedAt = h.clock.now;
  h.history.Step(0);
  h.clock.AdvanceSeconds(4);
  h.channel->Recognition().Detection.Position = 9.0f;
  h.channel->Recognition().Detection.DetectedAt = h.clock.now;
  h.history.Step(0);
  h.history.Flush(0);
  // The title's semicolon and quotes are written without escaping. The begin is 5.0 - 1.5 = 3.5,
  // which rounds to the even 4.
  EXPECT_EQ(ReadAll(dir.File("soundclips_log.csv")), "fixed line\r\nfixed line\r\nArtist; \"Song\";0:04\r\n");
}

TEST_F(LogFileTest, NothingWrittenWithLoggingOff) {
  LogSettings s = Logging();
  s.logging = false;
  HistoryHarness h(s);
  PlayAndStop(h, 1, 10.0f, 20.0f);
  // Logging governs only the file; the entry is still posted as activity.
  EXPECT_EQ(h.recorder.lines.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("soundclips_log.csv")));
}

TEST_F(LogFileTest, MissingFolderGivesErrorLineAndEntryStillShown) {
  LogSettings s = Logging();
  s.logFile = (dir.Path() / "missing" / "log.csv").string();
  HistoryHarness h(s);
  PlayAndStop(h, 1, 10.0f, 20.0f);
  PlayAndStop(h, 2, 10.0f, 20.0f);

  // Two plays give an entry and an error each, so a failed write does not stop later entries from
  // being attempted.
  ASSERT_EQ(h.recorder.lines.size(), 4u);
  const std::string error = "Error accessing log file \"" + s.logFile + "\": Path not found";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(h.recorder.lines[2 * i].kind, ActivityKind::HistoryEntry);
    EXPECT_EQ(h.recorder.lines[2 * i + 1].kind, ActivityKind::Error);
    EXPECT_EQ(h.recorder.lines[2 * i + 1].text, error);
  }
  EXPECT_EQ(h.recorder.lines[0].text, "A [0:08 - 0:20] (0:12)");  // 8.5 rounds to even
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

TEST(HistoryFormat, ShortDateAndLongTimeOfCLocaleInLocalTime) {
  test_support::ScopedEnv tz("TZ", "UTC");
  // Makes the C library take up the changed TZ, which localtime_r need not do by itself.
  tzset();
  // 2024-01-02 13:30:05, given a hair early as day fractions often are.
  const DateTime moment = 45293.0 + (13 * 3600 + 30 * 60 + 5) / kSecondsPerDay - 1e-10;
  // 1e-10 of a day is about 9 microseconds, so cutting off the fraction instead of rounding would
  // show 13:30:04.
  EXPECT_EQ(HistoryDateText(moment), "01/02/24");
  EXPECT_EQ(HistoryTimeText(moment), "13:30:05");
}

}  // namespace
}  // namespace kaz::test
