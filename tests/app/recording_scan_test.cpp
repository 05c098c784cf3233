// End to end on a recording: clips are fingerprinted from WAV files, a
// recording plays them with gaps, noise at 10 dB SNR, a level change and one
// clip cut off in the middle, and the scan must say which clip played when.
#include "app/recording_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/extraction_fixture.h"
#include "app/qt_application.h"
#include "audio/wav_reader.h"
#include "common/play_time.h"
#include "support/demo_recording.h"

namespace kaz::test {
namespace {

using test_support::DemoClipSource;
using test_support::RecordingPart;

// From the start of a fingerprint's first frame to the end of the frame of
// its key at Position: the file framing starts at sample 4224, a frame is
// 4096 samples long.
constexpr double kFrameEndOffset = (4224.0 + 4096.0) / 11025.0;
constexpr DateTime kStart = 46000.5;

struct Seen {
  std::string title;  // empty: no clip
  double detectedAt;  // seconds into the recording
  double position;
};

class RecordingScanTest : public ExtractionFixture {
 protected:
  const std::vector<DemoClipSource> clips_{
      {"Demo Band - First Light", 11, 24}, {"Demo Band - Night Drive", 23, 30},
      {"The Generators - Square Dance", 37, 20}, {"Quartet - Morning", 41, 18}};

  void SetUp() override {
    test::EnsureQtApplication();
    std::vector<std::filesystem::path> files;
    for (const auto& clip : clips_) {
      files.push_back(srcFolder / (clip.name + ".wav"));
      test_support::WriteWavFile(files.back(), test_support::TestSignal(clip.seed).Music(clip.seconds, 44100, 2));
    }
    service->ExtractFiles(files, 1);
    ASSERT_EQ(library->SongList().NamedCount(), 4) << ::testing::PrintToString(Lines());
  }

  std::vector<Seen> Scan(const test_support::DemoRecording& recording,
                         std::optional<LogSettings> history = std::nullopt) {
    const auto wav = srcFolder / "recording.wav";
    test_support::WriteWavFile(wav, recording.audio);
    WavReader reader(wav, 8192);
    RecordingScan scan(activity, messages, *library, settings_);
    if (history) {
      scan.AttachHistory(*history, nullptr, [this](const HistoryEntry& entry) { entries.push_back(entry); });
    }
    std::vector<Seen> seen;
    const bool complete = scan.Run(reader, kStart, {}, [&](const DetectionChange& change) {
      if (change.none) {
        seen.push_back({"", (change.seenAt - kStart) * kSecondsPerDay, 0});
      } else {
        seen.push_back({change.title, (change.detectedAt - kStart) * kSecondsPerDay, change.position});
      }
    });
    EXPECT_TRUE(complete);
    return seen;
  }

  std::vector<HistoryEntry> entries;
};

TEST_F(RecordingScanTest, SaysWhichClipPlaysWhen) {
  const std::vector<RecordingPart> parts{
      {-2, 0, 3},      {1, 0, 30},  {-2, 0, 4}, {-1, 0, 15}, {-2, 0, 2}, {0, 0, 24, 0.4},
      {-2, 0, 5},      {2, 0, 11},  {-2, 0, 3}, {3, 2, 16},  {-2, 0, 4},
  };
  const auto recording = test_support::RenderRecording(clips_, parts, 44100, 2, 10.0, 5);
  const auto seen = Scan(recording);

  for (const auto& played : recording.played) {
    SCOPED_TRACE(played.name);
    const auto first = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.title == played.name; });
    ASSERT_NE(first, seen.end()) << "never detected";
    // Where the detection says the clip started, against where it did.
    const double clipStart = first->detectedAt - first->position - kFrameEndOffset;
    EXPECT_NEAR(clipStart, played.begin - played.from, 1.0);
    EXPECT_LT(first->detectedAt, played.begin + 8.0) << "detected late";
  }
  // Every detection lies inside the playing of the clip it names.
  for (const auto& s : seen) {
    if (s.title.empty()) continue;
    const auto played = std::find_if(recording.played.begin(), recording.played.end(), [&](const auto& p) {
      return p.name == s.title && s.detectedAt > p.begin - 1.0 && s.detectedAt < p.end + 1.0;
    });
    EXPECT_NE(played, recording.played.end()) << s.title << " detected at " << s.detectedAt << " s";
  }
  // The recording ends in silence: the detection ends with it.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().title, "");
}

TEST_F(RecordingScanTest, MusicOutsideTheCollectionIsNotDetected) {
  const std::vector<RecordingPart> parts{{-2, 0, 2}, {-1, 0, 40}, {-2, 0, 2}, {-1, 50, 20}};
  const auto recording = test_support::RenderRecording(clips_, parts, 44100, 2, 20.0, 9);
  const auto seen = Scan(recording);
  for (const auto& s : seen) EXPECT_EQ(s.title, "") << "detected at " << s.detectedAt << " s";
}

TEST_F(RecordingScanTest, HistoryHasOneEntryPerPlayedClipInTheLogToo) {
  // Clips with gaps, a quiet one under noise, one cut short, one starting
  // two seconds in, unknown music between them, and a clip played only for
  // a second, too short to be logged.
  const std::vector<RecordingPart> parts{
      {-2, 0, 3}, {1, 0, 30}, {-2, 0, 4}, {-1, 0, 15}, {-2, 0, 2}, {0, 0, 24, 0.4}, {-2, 0, 8},
      {2, 0, 11}, {3, 2, 16}, {-2, 0, 7}, {0, 5, 1},   {-2, 0, 6},
  };
  const auto recording = test_support::RenderRecording(clips_, parts, 44100, 2, 10.0, 5);
  LogSettings log;
  log.logging = true;
  log.logFile = (dir_.Path() / "songs.log").string();
  log.logFormat = "%title;%begin;%end";
  Scan(recording, log);
  QCoreApplication::processEvents();

  std::vector<test_support::PlayedClip> expected;
  for (const auto& played : recording.played) {
    if (played.end - played.begin >= 5) expected.push_back(played);
  }
  ASSERT_EQ(entries.size(), expected.size()) << ::testing::PrintToString(Lines());
  std::ostringstream wantedLog;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& played = expected[i];
    const auto& entry = entries[i];
    SCOPED_TRACE(played.name);
    EXPECT_EQ(entry.title, played.name);
    // The quiet clip sits about 2 dB above the noise: its first match comes
    // a few seconds in, and the entry begins there.
    const double beginTolerance = played.name == clips_[0].name ? 5.0 : 2.0;
    EXPECT_NEAR(entry.begin, played.from, beginTolerance);
    EXPECT_NEAR(entry.end, played.from + (played.end - played.begin), 2.0);
    EXPECT_NEAR((entry.firstDetectedAt - kStart) * kSecondsPerDay, played.begin, 8.0);
    wantedLog << entry.title << ";" << PlayTimeText(entry.begin) << ";" << PlayTimeText(entry.end) << "\r\n";
  }
  std::ifstream file(log.logFile, std::ios::binary);
  const std::string logText((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(logText, wantedLog.str());

  // The activity list carries the same entries as history lines.
  std::vector<std::string> historyLines;
  for (const auto& line : activity.lines) {
    if (line.kind == ActivityKind::HistoryEntry) historyLines.push_back(line.text);
  }
  ASSERT_EQ(historyLines.size(), expected.size());
  EXPECT_THAT(historyLines[0], ::testing::StartsWith(expected[0].name + " [0:0"));
}

// One clip played in two parts: the second part starts either again further
// back in the clip or further on.
struct ReplayCase {
  const char* name;
  std::vector<RecordingPart> parts;
  // The plays the history and the watcher must see: their first and last
  // second in the clip, and the part of the recording where each starts.
  struct Play {
    double from;
    double to;
    std::size_t part;
  };
  std::vector<Play> plays;
};

TEST_F(RecordingScanTest, ClipStartingAgainAtOnceIsTwoPlaysSkippingForwardIsOne) {
  const std::vector<ReplayCase> cases{
      {"played again after two seconds of silence",
       {{-2, 0, 3}, {1, 4, 26}, {-2, 0, 2}, {1, 0, 20}, {-2, 0, 8}},
       {{4, 30, 0}, {0, 20, 1}}},
      {"played again without a gap",
       {{-2, 0, 3}, {1, 6, 24}, {1, 0, 16}, {-2, 0, 8}},
       {{6, 30, 0}, {0, 16, 1}}},
      {"skipping forward", {{-2, 0, 3}, {1, 0, 10}, {1, 18, 12}, {-2, 0, 8}}, {{0, 30, 0}}},
  };
  LogSettings log;
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    entries.clear();
    const auto recording = test_support::RenderRecording(clips_, c.parts, 44100, 2, 10.0, 7);
    const auto seen = Scan(recording, log);
    const std::string& title = clips_[1].name;

    std::vector<Seen> detected;
    for (const auto& s : seen) {
      if (s.title == title) detected.push_back(s);
    }
    ASSERT_EQ(detected.size(), c.plays.size()) << ::testing::PrintToString(Lines());
    ASSERT_EQ(entries.size(), c.plays.size()) << ::testing::PrintToString(Lines());
    for (std::size_t i = 0; i < c.plays.size(); ++i) {
      SCOPED_TRACE("play " + std::to_string(i + 1));
      const ReplayCase::Play& play = c.plays[i];
      const auto& started = recording.played[play.part];
      // Where the detection says the clip started, against where this play
      // started it.
      const double clipStart = detected[i].detectedAt - detected[i].position - kFrameEndOffset;
      EXPECT_NEAR(clipStart, started.begin - started.from, 1.0);
      EXPECT_LT(detected[i].detectedAt, started.begin + 8.0) << "detected late";
      EXPECT_EQ(entries[i].title, title);
      EXPECT_NEAR(entries[i].begin, play.from, 2.0);
      // A match needs a few seconds of the clip, so the last seconds before
      // its end may add none.
      EXPECT_NEAR(entries[i].end, play.to, 3.0);
      EXPECT_GT(entries[i].duration, 0);
    }
  }
}

}  // namespace
}  // namespace kaz::test
