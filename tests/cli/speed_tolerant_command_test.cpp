// --speed-tolerant of monitor and history: a recording of a clip played 3 %
// faster than its fingerprint is recognised, in the clip's own time, only
// with the switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/speed_resampler.h"
#include "cli/run_command.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz::cli {
namespace {

// Playback rate relative to the fingerprinted clip: 16 s of the clip last about 16 / 1.03 = 15.5 s
// in the recording.
constexpr double kSpeed = 1.03;
constexpr double kLeadIn = 2.0;      // seconds of silence before the clip
constexpr double kClipFrom = 6.0;    // where in the clip the recording starts
// The part used runs from 6 s to 22 s of the clip. kClipFrom + kHeard must not exceed the 30 s of
// music that SetUp generates, or the slice taken there would run past the end of the samples.
constexpr double kHeard = 16.0;      // seconds of the clip heard
constexpr const char* kTitle = "Quick Step";

// A newline at the end of the text adds no empty last line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Adjacent separators give an empty field, so later positions stay aligned. An empty field at the
// very end is dropped, and an empty line gives no fields, which is why callers check the size
// before indexing.
std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) fields.push_back(field);
  return fields;
}

// The parameter tells whether --speed-tolerant is passed. The clip and the recording are built the
// same way for both values, so a different outcome comes from the switch.
class SpeedTolerantCommandTest : public testing::TestWithParam<bool> {
 protected:
  // The title is carried only by the WAV file's name, from which extraction takes the clip name. A
  // failed ASSERT here keeps the test body from running against a folder without the fingerprint.
  void SetUp() override {
    const auto song = test_support::TestSignal(31).Music(30.0, 11025, 1);
    const auto wav = dir_.File(std::string(kTitle) + ".wav");
    test_support::WriteWavFile(wav, song);
    std::filesystem::create_directories(dir_.File("fingerprints"));
    ASSERT_EQ(RunCommand({"extract", "--folder", Folder(), wav.string()}).code, 0);

    // The recording: silence, then the clip from kClipFrom on, played fast.
    const auto first = static_cast<std::ptrdiff_t>(kClipFrom * 11025);
    // With 11025 mono samples per second, the slice starts at sample 66150 and holds 176400
    // samples.
    const auto count = static_cast<std::ptrdiff_t>(kHeard * 11025);
    const std::vector<std::int16_t> part(song.Samples.begin() + first, song.Samples.begin() + first + count);
    test_support::InterleavedAudio recording{std::vector<std::int16_t>(static_cast<std::size_t>(kLeadIn * 11025), 0), 11025, 1};
    // The factor is the inverse of the speed because fewer samples at an unchanged sample rate
    // make the clip play faster.
    const std::vector<std::int16_t> fast = SpeedResampler::Convert(part, 1.0 / kSpeed);
    recording.Samples.insert(recording.Samples.end(), fast.begin(), fast.end());
    // Two more seconds of silence follow the clip, so the recording does not stop with its last
    // note.
    recording.Samples.resize(recording.Samples.size() + 2 * 11025, 0);
    test_support::WriteWavFile(Recording(), recording);
  }

  std::string Folder() const { return dir_.File("fingerprints").string(); }
  std::string Recording() const { return dir_.File("recording.wav").string(); }
  std::vector<std::string> Args(const std::string& command) const {
    std::vector<std::string> args{command, "--folder", Folder(), "--input", Recording(), "--start",
                                  "2026-12-14 12:00:00"};
    if (GetParam()) args.push_back("--speed-tolerant");
    return args;
  }

  test_support::TempDir dir_{"kaz-cli-speed"};
  // Declared after dir_ because its initializer calls dir_.File; members are initialised in
  // declaration order.
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.File("config").string()};
};

TEST_P(SpeedTolerantCommandTest, MonitorDetectsTheFastClipInItsOwnTime) {
  auto args = Args("monitor");
  args.push_back("--tsv");
  const Result result = RunCommand(args);
  ASSERT_EQ(result.code, 0) << result.err;

  int detections = 0;
  for (const std::string& line : Lines(result.out)) {
    const auto fields = Fields(line, '\t');
    // Lines of other kinds are skipped; the size test comes first because an empty line has no
    // field 0.
    if (fields.empty() || fields[0] != "detect") continue;
    ++detections;
    ASSERT_GE(fields.size(), 4u) << line;
    EXPECT_EQ(fields[2], kTitle);
    // Seconds from the start of the recording; the clip advances 1.03 s per second.
    const double expected = kClipFrom + kSpeed * (std::stod(fields[1]) - kLeadIn);
    // A detection at 10 s should lie at 6 + 1.03 * (10 - 2) = 14.24 s in the clip, give or take a
    // second.
    EXPECT_NEAR(std::stod(fields[3]), expected, 1.0) << line;
  }
  if (GetParam()) {
    EXPECT_GE(detections, 1) << result.out;
  } else {
    EXPECT_EQ(detections, 0) << result.out;
  }
}

TEST_P(SpeedTolerantCommandTest, HistoryExportHasAnEntryOnlyWithTheSwitch) {
  auto args = Args("history");
  const auto csv = dir_.File("history.csv");
  args.insert(args.end(), {"--out", csv.string()});
  const Result result = RunCommand(args);
  ASSERT_EQ(result.code, 0) << result.err;

  std::ifstream file(csv, std::ios::binary);
  const std::string exported{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  int entries = 0;
  for (const std::string& line : Lines(exported)) {
    // rfind with position 0 matches only at the start of the line, so this is a prefix test.
    if (line.rfind("[ARROW];", 0) != 0) continue;
    ++entries;
    EXPECT_NE(line.find(kTitle), std::string::npos) << line;
  }
  // Unlike the monitor test, which accepts repeated detections, this wants exactly one entry for
  // the one play.
  EXPECT_EQ(entries, GetParam() ? 1 : 0) << exported;
}

INSTANTIATE_TEST_SUITE_P(Switch, SpeedTolerantCommandTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SpeedTolerant" : "AsRecordedOnly"; });

TEST(SpeedTolerantUsage, BothCommandsShowTheSwitch) {
  for (const std::string command : {"monitor", "history"}) {
    const Result result = RunCommand({command, "--help"});
    // Both streams are searched, so the test does not depend on which one the usage text goes to.
    EXPECT_NE((result.out + result.err).find("[--speed-tolerant]"), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace kaz::cli
