/*
 * Checks the activity line posted for a failed file access: its wording, its kind, its time and
 * the error code handed back. Error codes are passed in directly, so no real failure has to be
 * provoked. A fake sink collects the lines and a fake clock supplies the time to compare with.
 */
#include "common/report_file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "support/temp_dir.h"

namespace kaz {
namespace {

struct ReasonCase {
  const char* name;
  int code;
  std::string reason;
};

TEST(ReportFileErrorTest, NamesTheSubjectThePathAndTheReason) {
  test_support::TempDir dir("kaz-report");
  const std::string inFolder = (dir.Path() / "log.csv").string();
  // The path's folder exists but log.csv is never created, so ENOENT adds no reason here. Codes
  // without a text of their own, such as EIO, also end the line after the quoted path.
  const std::vector<ReasonCase> cases = {
      {"missing file in an existing folder", ENOENT, ""},
      {"not a folder on the way", ENOTDIR, ": Path not found"},
      {"too many open files", EMFILE, ": Too many open files"},
      {"too many files in the system", ENFILE, ": Too many open files"},
      {"permission", EACCES, ": Access was denied"},
      {"operation not permitted", EPERM, ": Access was denied"},
      {"a folder", EISDIR, ": Access was denied"},
      {"memory", ENOMEM, ": Insufficient memory"},
      {"busy", EBUSY, ": Please close all applications that are accessing this file"},
      {"text busy", ETXTBSY, ": Please close all applications that are accessing this file"},
      {"anything else", EIO, ""},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sink for each case keeps the count of one line meaningful.
    test::FakeActivitySink activity;
    test::FakeClock clock;
    EXPECT_EQ(ReportFileError(activity, clock, inFolder, "log file", c.code), c.code);
    ASSERT_EQ(activity.lines.size(), 1u);
    EXPECT_EQ(activity.lines[0].text, "Error accessing log file \"" + inFolder + "\"" + c.reason);
    EXPECT_EQ(activity.lines[0].kind, ActivityKind::Error);
    EXPECT_EQ(activity.lines[0].time, clock.now);
  }
}

TEST(ReportFileErrorTest, MissingFolderIsAPathNotFound) {
  test_support::TempDir dir("kaz-report");
  test::FakeActivitySink activity;
  test::FakeClock clock;
  // The folder "gone" is never created; that alone turns the same ENOENT into "Path not found".
  const std::string path = (dir.Path() / "gone" / "x.wav").string();
  ReportFileError(activity, clock, path, "wav file", ENOENT);
  EXPECT_EQ(activity.Texts(), std::vector<std::string>{"Error accessing wav file \"" + path + "\": Path not found"});
}

TEST(ReportFileErrorTest, WithoutSubjectAndWithoutError) {
  test::FakeActivitySink activity;
  test::FakeClock clock;
  // Code 0 means no error: it is returned and nothing is posted. With an empty subject, the quoted
  // path follows "accessing" after a single space.
  EXPECT_EQ(ReportFileError(activity, clock, "/tmp/listing.csv", "", 0), 0);
  EXPECT_TRUE(activity.lines.empty());
  ReportFileError(activity, clock, "/tmp/listing.csv", "", EACCES);
  EXPECT_EQ(activity.Texts(), std::vector<std::string>{"Error accessing \"/tmp/listing.csv\": Access was denied"});
}

}  // namespace
}  // namespace kaz
