// The song history through the command-line front end, on a recording of two
// clips made from the test signal: the history export, the log file, the
// --tsv entry lines and the user's events.
#include <gtest/gtest.h>

#include <QSettings>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/event_launcher.h"
#include "app/event_serve.h"
#include "app/settings_store.h"
#include "cli/run_command.h"
#include "common/play_time.h"
#include "support/demo_recording.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wav_file.h"

namespace kaz::cli {
namespace {

using test_support::DemoClipSource;
using test_support::RecordingPart;

// Returns the pieces that are closed by the terminator; text after the last one is dropped. With
// "\r\n", "a\r\nb\r\n" gives a and b, but "a\r\nb" gives only a. A line written without its ending
// therefore shows up as a missing line in the size checks of the tests.
std::vector<std::string> LinesOf(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size()) {
    lines.push_back(text.substr(from, at - from));
  }
  return lines;
}

// Empty fields between separators are kept, so "a;;b" gives three fields and the indexes used by
// the tests hold. An empty field at the very end is not returned: "a;b;" gives two.
std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) fields.push_back(field);
  return fields;
}

// Binary mode leaves the bytes as they are, so the tests can split at "\r\n". A file that cannot
// be opened reads as empty text and fails in the checks that follow.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// "m:ss" in seconds.
double PlayTimeSeconds(const std::string& text) {
  // The text must contain a colon. "1:05" gives 1 * 60 + 5 = 65.
  const auto colon = text.find(':');
  return std::stod(text.substr(0, colon)) * 60 + std::stod(text.substr(colon + 1));
}

// SetUp makes one WAV per clip, extracts the fingerprints of both and renders one recording from
// them. The tests scan that recording and compare the output with recording_.played, which holds
// what was really played and when.
class HistoryCommandTest : public testing::Test {
 protected:
  const std::vector<DemoClipSource> clips_{{"Alpha Band - Opening", 21, 22}, {"Beta Trio - Encore", 22, 20}};

  void SetUp() override {
    std::filesystem::create_directories(dir_.File("audio"));
    std::vector<std::string> extract{"extract", "--folder", dir_.File("fingerprints").string()};
    for (const auto& clip : clips_) {
      // The file takes the clip's name, since the tests expect that name as the title in the
      // command's output.
      const auto path = dir_.File("audio") / (clip.name + ".wav");
      test_support::WriteWavFile(path, test_support::TestSignal(clip.seed).Music(clip.seconds, 44100, 2));
      extract.push_back(path.string());
    }
    std::filesystem::create_directories(dir_.File("fingerprints"));
    ASSERT_EQ(RunCommand(extract).code, 0);

    // Both clips, the second from 3 s in, with gaps and a little noise.
    const std::vector<RecordingPart> parts{{-2, 0, 2}, {0, 0, 22}, {-2, 0, 8}, {1, 3, 12}, {-2, 0, 7}};
    // With the parts laid end to end, the first clip plays from 2 to 24 s of the recording and the
    // second from 32 to 44 s. The second starts 3 s into the clip, so its play covers 3 to 15 s of
    // the clip.
    recording_ = test_support::RenderRecording(clips_, parts, 44100, 2, 25.0, 3);
    test_support::WriteWavFile(Recording(), recording_.audio);
  }

  std::string Recording() const { return dir_.File("recording.wav").string(); }
  // The fixed start gives the scan a clock of its own instead of the time of the test run. --start
  // is accepted only together with --input.
  std::vector<std::string> ScanArgs(const std::string& command) const {
    return {command, "--folder", dir_.File("fingerprints").string(), "--input", Recording(), "--start",
            "2026-12-14 12:00:00"};
  }

  // Stores the event table and EventsEnabled in this run's settings; the
  // event's program marks each entry with a file "logged <title>".
  void StoreMarkingEvent() {
    const QString store = SettingsStore::UserStoreFile();
    // Stops the helper before anything is written if the settings would land outside the temporary
    // folder, so a run never changes the settings of the user who starts the tests.
    ASSERT_TRUE(store.startsWith(QString::fromStdString(dir_.File("config").string()))) << store.toStdString();
    {
      // The inner block ends this object before EventServe gets the same file; the QSettings
      // destructor writes out what is still pending.
      QSettings settings(store, QSettings::IniFormat);
      settings.setValue("EventsEnabled", 1);
      // A stored store without a folder would make the program create one in
      // the documents folder.
      settings.setValue("FpFolder", QString::fromStdString(dir_.File("fingerprints").string() + "/"));
    }
    // Starts nothing, so a marker file can only come from the command under test and not from
    // storing the event here.
    struct NoStarter : IEventStarter {
      void Start(const NamedEvent&, const PlaceholderList&) override {}
    } starter;
    EventServe events(store, starter, [] { return true; });
    // The quotes around path and title make them one argument for touch, although the titles
    // contain spaces. The first clip leaves a file "logged Alpha Band - Opening".
    const std::string marker = dir_.File("logged").string();
    ASSERT_EQ(events.Add("Mark", EventData{1, "touch \"" + marker + " %title\"", true, 0}), EventChange::Done);
    // The command run later is told nothing of this event by its arguments, so the table has to be
    // in the settings file before the scan starts.
    events.Save();
  }

  // Declared before config_, whose initialiser needs the folder, and so destroyed after it.
  test_support::TempDir dir_{"kaz-cli-history"};
  // The settings of this run live in the temporary folder.
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.File("config").string()};
  test_support::DemoRecording recording_;
};

TEST_F(HistoryCommandTest, ExportTagsTheEntriesAndTheLogHoldsTheSameClips) {
  auto args = ScanArgs("history");
  const auto csv = dir_.File("history.csv");
  const auto log = dir_.File("songs.log");
  // The bar occurs in neither title nor time, so a log line splits into exactly four fields.
  args.insert(args.end(), {"--out", csv.string(), "--log", log.string(), "--format", "%title|%begin|%end|%channel"});
  const Result result = RunCommand(args);
  ASSERT_EQ(result.code, 0) << result.out << result.err;

  std::vector<std::string> arrows;
  std::vector<std::string> stamps;
  const auto exported = LinesOf(ReadAll(csv), "\r\n");
  ASSERT_FALSE(exported.empty());
  EXPECT_EQ(exported[0].rfind("[INFORMATION];", 0), 0u) << "the load report comes first: " << exported[0];
  for (const auto& line : exported) {
    // Entry lines carry the date and time in their second field and the entry's text in the last
    // one. Other lines, such as the load report, are passed over.
    if (line.rfind("[ARROW];", 0) == 0) {
      stamps.push_back(Fields(line, ';')[1]);
      arrows.push_back(Fields(line, ';').back());
    }
  }
  ASSERT_EQ(arrows.size(), 2u) << ReadAll(csv);

  const auto logged = LinesOf(ReadAll(log), "\r\n");
  ASSERT_EQ(logged.size(), 2u) << ReadAll(log);
  // The log is checked against the real plays, and the export against the log. Times may be off by
  // 2 s, but both outputs must show the same ones.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& played = recording_.played[i];
    SCOPED_TRACE(played.name);
    const auto fields = Fields(logged[i], '|');
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], played.name);
    EXPECT_NEAR(PlayTimeSeconds(fields[1]), played.from, 2.0);
    // Begin and end are positions in the clip, not in the recording. For the second clip that is 3
    // + 44 - 32 = 15 s.
    EXPECT_NEAR(PlayTimeSeconds(fields[2]), played.from + played.end - played.begin, 2.0);
    EXPECT_EQ(fields[3], "Channel01");
    // Taken from the two printed times and not from the real play, so the exported length must
    // agree with the times beside it: 0:03 and 0:15 need 12 s.
    const double duration = PlayTimeSeconds(fields[2]) - PlayTimeSeconds(fields[1]);
    EXPECT_EQ(arrows[i], played.name + " [" + fields[1] + " - " + fields[2] + "] (" + PlayTimeText(duration) + ")");
  }
  // The terminal shows the same entries with their date and time.
  for (std::size_t i = 0; i < arrows.size(); ++i) {
    EXPECT_NE(result.out.find("history: " + stamps[i] + "  " + arrows[i] + "\n"), std::string::npos) << result.out;
  }
}

// Logging on in the settings, the log file as the program keeps it by
// default ("soundclips_log.csv", no folder): the entries go into the data
// folder under $XDG_DATA_HOME, as the window's do, not into the folder the
// command was started from.
TEST_F(HistoryCommandTest, TheSettingsLogFileGoesIntoTheDataFolder) {
  {
    QSettings settings(SettingsStore::UserStoreFile(), QSettings::IniFormat);
    settings.setValue("Logging", 1);
    settings.setValue("LogFormat", "%title");
    settings.setValue("FpFolder", QString::fromStdString(dir_.File("fingerprints").string() + "/"));
  }
  const test_support::ScopedEnv dataHome("XDG_DATA_HOME", dir_.File("data").string());
  std::filesystem::create_directories(dir_.File("started-here"));
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is set back before the exit code is
  // asserted, because a failed ASSERT leaves the test at once and later tests would start in a
  // folder that is removed with dir_.
  std::filesystem::current_path(dir_.File("started-here"));
  auto args = ScanArgs("history");
  args.insert(args.end(), {"--out", dir_.File("history.csv").string()});
  const Result result = RunCommand(args);
  std::filesystem::current_path(before);
  ASSERT_EQ(result.code, 0) << result.out << result.err;

  const auto logged = LinesOf(ReadAll(dir_.File("data") / "KaZiderOD" / "soundclips_log.csv"), "\r\n");
  // With "%title" as the whole format each line is just a title, so the log can be compared
  // exactly, order included.
  EXPECT_EQ(logged, (std::vector<std::string>{recording_.played[0].name, recording_.played[1].name}));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("started-here") / "soundclips_log.csv"));
}

// The "missing" folder is never created. The arguments are well formed, so the exit code is 1 and
// not the 2 of wrong usage.
TEST_F(HistoryCommandTest, ExportIntoMissingFolderIsAnError) {
  auto args = ScanArgs("history");
  const auto csv = dir_.File("missing/history.csv");
  args.insert(args.end(), {"--out", csv.string()});
  const Result result = RunCommand(args);
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("kaziderod-cli history: Error accessing \"" + csv.string() + "\": Path not found"),
            std::string::npos)
      << result.err;
}

TEST_F(HistoryCommandTest, TsvGivesAnEntryLinePerClip) {
  auto args = ScanArgs("monitor");
  args.push_back("--tsv");
  const Result result = RunCommand(args);
  ASSERT_EQ(result.code, 0) << result.err;
  std::vector<std::vector<std::string>> entries;
  for (const auto& line : LinesOf(result.out)) {
    if (line.rfind("entry\t", 0) == 0) entries.push_back(Fields(line, '\t'));
  }
  ASSERT_EQ(entries.size(), 2u) << result.out;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& played = recording_.played[i];
    SCOPED_TRACE(played.name);
    ASSERT_EQ(entries[i].size(), 5u);
    // The second field is a time in the recording, while the fourth and fifth are positions in the
    // clip. The second clip is first heard between 32 and 40 s, yet its entry runs from 3 to 15 s.
    const double firstHeard = std::stod(entries[i][1]);
    EXPECT_GT(firstHeard, played.begin);
    // A clip is recognised only after some of it has been heard, so the time lies after the start
    // of the play, but by less than 8 s.
    EXPECT_LT(firstHeard, played.begin + 8.0);
    EXPECT_EQ(entries[i][2], played.name);
    EXPECT_NEAR(std::stod(entries[i][3]), played.from, 2.0);
    EXPECT_NEAR(std::stod(entries[i][4]), played.from + played.end - played.begin, 2.0);
  }
}

// The first clip played in two parts: again from near its start, or on from
// further in. plays: the first and last second in the clip of each play that
// the monitor must report.
struct ReplayCase {
  const char* name;
  std::vector<RecordingPart> parts;
  std::vector<std::pair<double, double>> plays;
};

TEST_F(HistoryCommandTest, TsvShowsAClipStartingAgainAsTwoPlaysAndASkipForwardAsOne) {
  // In the first case the clip starts again at 2 s and runs for 16 s, so a second play from 2 to
  // 18 s is due. In the second it jumps from 8 to 14 s without a gap; only 16 s are heard, but the
  // one entry spans 0 to 22 s.
  const std::vector<ReplayCase> cases{
      {"played again after two seconds of silence",
       {{-2, 0, 2}, {0, 0, 22}, {-2, 0, 2}, {0, 2, 16}, {-2, 0, 7}},
       {{0, 22}, {2, 18}}},
      {"skipping forward", {{-2, 0, 2}, {0, 0, 8}, {0, 14, 8}, {-2, 0, 7}}, {{0, 22}}},
  };
  const std::string& title = clips_[0].name;
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto recording = test_support::RenderRecording(clips_, c.parts, 44100, 2, 25.0, 3);
    const auto wav = dir_.File("replay.wav");
    test_support::WriteWavFile(wav, recording.audio);
    const Result result = RunCommand({"monitor", "--folder", dir_.File("fingerprints").string(), "--input",
                                      wav.string(), "--start", "2026-12-14 12:00:00", "--tsv"});
    ASSERT_EQ(result.code, 0) << result.err;

    std::vector<std::vector<std::string>> detects;
    std::vector<std::vector<std::string>> entries;
    for (const auto& line : LinesOf(result.out)) {
      const auto fields = Fields(line, '\t');
      // Detections count only for the expected title, but entries count for any, so an entry for
      // another clip breaks the size check below.
      if (fields.size() > 2 && fields[0] == "detect" && fields[2] == title) detects.push_back(fields);
      if (fields.size() > 2 && fields[0] == "entry") entries.push_back(fields);
    }
    ASSERT_EQ(detects.size(), c.plays.size()) << result.out;
    ASSERT_EQ(entries.size(), c.plays.size()) << result.out;
    for (std::size_t i = 0; i < c.plays.size(); ++i) {
      SCOPED_TRACE("play " + std::to_string(i + 1));
      // A skip forward has two parts but one reported play, so only the first part is looked up
      // here, and its start is the start of the whole play.
      const auto& played = recording.played[i];
      const double detectedAt = std::stod(detects[i][1]);
      EXPECT_GT(detectedAt, played.begin);
      EXPECT_LT(detectedAt, played.begin + 8.0);
      ASSERT_EQ(entries[i].size(), 5u);
      EXPECT_EQ(entries[i][2], title);
      EXPECT_NEAR(std::stod(entries[i][3]), c.plays[i].first, 2.0);
      // A match needs a few seconds of the clip, so the last seconds before
      // its end may add none.
      EXPECT_NEAR(std::stod(entries[i][4]), c.plays[i].second, 3.0);
    }
  }
}

TEST_F(HistoryCommandTest, EnabledEventsFireWithTheEntrysTitleAsOneArgument) {
  StoreMarkingEvent();
  const Result result = RunCommand(ScanArgs("monitor"));
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  for (const auto& played : recording_.played) {
    const auto marker = dir_.File("logged " + played.name);
    // The marker is made by a separate program that may still be running when the command returns,
    // so each file gets up to 10 s to appear. The loop ends as soon as it does, and the steady
    // clock is not moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(std::filesystem::exists(marker)) << played.name << "\n" << result.out;
  }
}

TEST_F(HistoryCommandTest, HistoryExportRunsNoEvents) {
  // The event is stored just as in the test above, where it fires, so the command is what makes
  // the difference here.
  StoreMarkingEvent();
  auto args = ScanArgs("history");
  args.insert(args.end(), {"--out", dir_.File("history.csv").string()});
  const Result result = RunCommand(args);
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  // Without entries no event would be due and the test would pass for the wrong reason.
  ASSERT_NE(ReadAll(dir_.File("history.csv")).find("[ARROW];"), std::string::npos) << "entries were made";
  // Detached programs would have had the scan's time and more to run.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (const auto& played : recording_.played) EXPECT_FALSE(std::filesystem::exists(dir_.File("logged " + played.name)));
}

}  // namespace
}  // namespace kaz::cli
