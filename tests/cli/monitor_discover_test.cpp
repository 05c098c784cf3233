// kaziderod-cli monitor --discover, run as a user runs it with private
// settings and cache folders, on recordings of generated music in which a
// clip plays more than once: the clip is reported, written into the user's
// cache folder with its preview, and the cache file kept for the next run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_command.h"
#include "discover/discovery_stream.h"
#include "store/fingerprint_file.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz::cli {
namespace {

using test_support::DiscoveryStream;

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The lines of `text` that match `pattern`.
std::vector<std::string> Lines(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (std::regex_search(line, pattern)) found.push_back(line);
  }
  return found;
}

const std::regex kFoundLine(
    R"(^discovery: Recurring sound clip found: (Unnamed \d{4}-\d\d-\d\d \d\d:\d\d:\d\d(?: \(\d+\))?) \((\d+:\d\d)\)$)");

class MonitorDiscoverTest : public testing::Test {
 protected:
  static constexpr std::uint64_t kClipSeed = 61;
  static constexpr std::uint64_t kNamedSeed = 51;
  static constexpr double kClipSeconds = 8.0;

  void SetUp() override { std::filesystem::create_directories(Folder()); }

  std::filesystem::path Folder() const { return dir_.File("fingerprints"); }
  std::filesystem::path Cache() const { return dir_.File("cache") / "KaZiderOD"; }
  std::filesystem::path Unnamed() const { return Cache() / "unnamed"; }
  std::filesystem::path SettingsFile() const { return dir_.File("config") / "KaZiderOD" / "KaZiderOD.conf"; }

  // A recording of music heard once with the clip played `plays` times,
  // other music between and after the plays (the finder ends a run a few
  // seconds after the play it follows).
  std::filesystem::path Recording(const std::string& name, int plays, std::uint64_t musicSeed,
                                  double musicSeconds = 15.0, double clipSeconds = kClipSeconds) const {
    DiscoveryStream stream;
    stream.AddMusic(musicSeed, musicSeconds);
    for (int i = 0; i < plays; ++i) {
      stream.AddClip(kClipSeed, clipSeconds, "clip");
      stream.AddMusic(musicSeed + 1 + static_cast<std::uint64_t>(i), musicSeconds);
    }
    return Write(stream, name);
  }

  std::filesystem::path Write(const DiscoveryStream& stream, const std::string& name) const {
    test_support::InterleavedAudio audio;
    audio.Samples = stream.Samples();
    audio.SampleRate = 11025;
    audio.Channels = 1;
    const auto path = dir_.File(name);
    test_support::WriteWavFile(path, audio);
    return path;
  }

  // Runs the program as a user does, with its own settings, data and cache
  // folders.
  Result RunProgram(const std::vector<std::string>& args) const {
    std::string command = "HOME=" + Quote(dir_.Path().string()) +
                          " XDG_CONFIG_HOME=" + Quote(dir_.File("config").string()) +
                          " XDG_DATA_HOME=" + Quote(dir_.File("data").string()) +
                          " XDG_CACHE_HOME=" + Quote(dir_.File("cache").string()) + " " + Quote(KAZ_CLI_PROGRAM);
    for (const auto& arg : args) command += " " + Quote(arg);
    command += " >" + Quote(dir_.File("out.txt").string()) + " 2>" + Quote(dir_.File("err.txt").string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir_.File("out.txt")),
            ReadText(dir_.File("err.txt"))};
  }

  Result Monitor(const std::filesystem::path& recording, const std::string& start,
                 std::vector<std::string> more) const {
    std::vector<std::string> args{"monitor", "--folder", Folder().string(), "--input", recording.string(),
                                  "--start", start};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(args);
  }

  // The fingerprint folder knows a clip that the recording plays twice too,
  // beside the clip that it does not know. `secondPlayEnd`: where the
  // unknown clip's second play ends, in seconds.
  std::filesystem::path RecordingWithNamedClip(double& secondPlayEnd) const {
    const auto named = dir_.File("Named Band - Known.wav");
    test_support::WriteWavFile(named, test_support::TestSignal(kNamedSeed).Music(12, 11025, 1));
    const Result extracted = RunCommand({"extract", "--folder", Folder().string(), named.string()});
    EXPECT_EQ(extracted.code, 0) << extracted.out << extracted.err;
    DiscoveryStream stream;
    stream.AddMusic(601, 15);
    stream.AddClip(kClipSeed, kClipSeconds, "clip");
    stream.AddClip(kNamedSeed, 12, "named");
    stream.AddMusic(602, 20);
    stream.AddClip(kClipSeed, kClipSeconds, "clip");
    stream.AddMusic(603, 10);
    stream.AddClip(kNamedSeed, 12, "named");
    stream.AddMusic(604, 15);
    int clipPlays = 0;
    for (const auto& part : stream.Parts()) {
      if (part.label == "clip" && ++clipPlays == 2) secondPlayEnd = part.end;
    }
    return Write(stream, "mixed.wav");
  }

  // The files of the unnamed clips, by extension.
  std::vector<std::filesystem::path> UnnamedFiles(const std::string& extension) const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Unnamed(), error)) {
      if (entry.path().extension() == extension) files.push_back(entry.path());
    }
    return files;
  }

  test_support::TempDir dir_{"kaz-cli-monitor-discover"};
  // For the runs inside the test process (the usage errors).
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.File("config").string()};
  test_support::ScopedEnv cache_{"XDG_CACHE_HOME", dir_.File("cache").string()};
};

TEST_F(MonitorDiscoverTest, TheClipPlayedTwiceIsFoundAndKeptInTheUserCache) {
  double secondPlayEnd = 0;
  const auto recording = RecordingWithNamedClip(secondPlayEnd);
  // The setting is off: the option turns the finder on for this run only.
  const std::string settings = "[General]\nTolvane=0\n";
  WriteText(SettingsFile(), settings);
  const Result run = Monitor(recording, "2024-05-01 10:00:00", {"--discover"});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  // The named clip is recognised, and only the other one is found.
  EXPECT_EQ(Lines(run.out, std::regex("^history: .*  Named Band - Known \\[")).size(), 2u) << run.out;

  const auto found = Lines(run.out, kFoundLine);
  ASSERT_EQ(found.size(), 1u) << run.out << run.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(found[0], match, kFoundLine));
  const std::string name = match[1];
  EXPECT_TRUE(match[2] == "0:08" || match[2] == "0:07" || match[2] == "0:09") << found[0];
  // The clip is named after when it was found, in the recording's timeline:
  // as its second play ends.
  std::smatch time;
  ASSERT_TRUE(std::regex_match(name, time, std::regex(R"(Unnamed 2024-05-01 10:(\d\d):(\d\d))"))) << name;
  EXPECT_NEAR(std::stoi(time[1]) * 60 + std::stoi(time[2]), secondPlayEnd, 3) << name;

  const auto kafs = UnnamedFiles(".kaf");
  const auto flacs = UnnamedFiles(".flac");
  ASSERT_EQ(kafs.size(), 1u) << run.out;
  ASSERT_EQ(flacs.size(), 1u) << run.out;
  EXPECT_EQ(kafs[0].stem(), flacs[0].stem());
  const auto fingerprint = ReadFingerprintFile(kafs[0]);
  EXPECT_EQ(fingerprint->Name(), name);
  EXPECT_EQ(fingerprint->Flags(), 2);
  EXPECT_NEAR(fingerprint->KeyCount() * 128 / 11025.0, kClipSeconds, 1.0);
  EXPECT_GT(std::filesystem::file_size(flacs[0]), 0u);

  const auto cacheFile = Cache() / "tolvane.cache";
  ASSERT_TRUE(std::filesystem::is_regular_file(cacheFile));
  EXPECT_GT(std::filesystem::file_size(cacheFile), 0u);
  // Nothing else is left in the cache folder (no temporary file).
  for (const auto& entry : std::filesystem::directory_iterator(Cache())) {
    EXPECT_TRUE(entry.path() == cacheFile || entry.path() == Unnamed()) << entry.path();
  }
  EXPECT_EQ(ReadText(SettingsFile()), settings);
}

TEST_F(MonitorDiscoverTest, AClipFoundInAnEarlierRunIsNotFoundAgain) {
  const Result first = Monitor(Recording("twice.wav", 2, 601), "2024-05-01 10:00:00", {"--discover"});
  ASSERT_EQ(first.code, 0) << first.out << first.err;
  ASSERT_EQ(Lines(first.out, kFoundLine).size(), 1u) << first.out << first.err;
  ASSERT_EQ(UnnamedFiles(".kaf").size(), 1u);
  const std::string clipFile = UnnamedFiles(".kaf")[0].filename().string();
  const auto cacheFile = Cache() / "tolvane.cache";
  const std::string cacheBefore = ReadText(cacheFile);

  // An hour later the clip plays once more among music not heard before.
  const Result second = Monitor(Recording("once.wav", 1, 701), "2024-05-01 11:00:00", {"--discover", "--tsv"});
  ASSERT_EQ(second.code, 0) << second.out << second.err;
  EXPECT_TRUE(Lines(second.err, std::regex("Recurring sound clip found")).empty()) << second.err;
  ASSERT_EQ(UnnamedFiles(".kaf").size(), 1u);
  EXPECT_EQ(UnnamedFiles(".kaf")[0].filename().string(), clipFile);
  EXPECT_EQ(UnnamedFiles(".flac").size(), 1u);
  // What the second run heard joined the cache.
  EXPECT_GT(ReadText(cacheFile).size(), cacheBefore.size());
}

TEST_F(MonitorDiscoverTest, WithTsvTheFoundLineGoesToStandardErrorAsEveryActivityLine) {
  const Result run = Monitor(Recording("twice.wav", 2, 601), "2024-05-01 10:00:00", {"--discover", "--tsv"});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(Lines(run.err, kFoundLine).size(), 1u) << run.err;
  EXPECT_TRUE(Lines(run.out, std::regex("discovery")).empty()) << run.out;
  EXPECT_EQ(UnnamedFiles(".kaf").size(), 1u);
}

struct SettingCase {
  const char* name;
  const char* settings;
};

class MonitorWithoutDiscover : public MonitorDiscoverTest, public testing::WithParamInterface<SettingCase> {};

TEST_P(MonitorWithoutDiscover, WritesNothingIntoTheCacheFolder) {
  WriteText(SettingsFile(), GetParam().settings);
  const Result run = Monitor(Recording("twice.wav", 2, 601), "2024-05-01 10:00:00", {});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_FALSE(std::filesystem::exists(Cache())) << run.out;
  EXPECT_TRUE(Lines(run.out + run.err, std::regex("Recurring sound clip found")).empty()) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Settings, MonitorWithoutDiscover,
                         testing::Values(SettingCase{"TolvaneOff", "[General]\nTolvane=0\n"},
                                         SettingCase{"TolvaneOn", "[General]\nTolvane=1\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits and the schedule of the settings hold unless the command line
// gives other limits: an 8-second clip is too short for a shortest length of
// 10 seconds, a 65-second one too long for a longest of 60 (the settings'
// default), and the recordings play from 10:00, in hours the schedule below
// leaves out.
struct LimitCase {
  const char* name;
  const char* settings;
  std::vector<std::string> options;
  double clipSeconds;
  bool found;
};

constexpr const char* kNotAtTenOrEleven = "[General]\nTolvaneScheduled=1\nTolvaneHours=111111111100111111111111\n";

class MonitorDiscoverLimits : public MonitorDiscoverTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(MonitorDiscoverLimits, DecideWhetherTheClipIsFound) {
  const LimitCase& c = GetParam();
  WriteText(SettingsFile(), c.settings);
  std::vector<std::string> options{"--discover"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  const Result run = Monitor(Recording("twice.wav", 2, 601, 15.0, c.clipSeconds), "2024-05-01 10:00:00", options);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(Lines(run.out, kFoundLine).size(), c.found ? 1u : 0u) << run.out;
  EXPECT_EQ(UnnamedFiles(".kaf").size(), c.found ? 1u : 0u);
  // The run's limits are never written back.
  EXPECT_EQ(ReadText(SettingsFile()), c.settings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorDiscoverLimits,
    testing::Values(
        LimitCase{"SettingsShortestTen", "[General]\nTolvaneShortest=2\n", {}, 8.0, false},
        LimitCase{
            "OptionReplacesTheSettingsShortest", "[General]\nTolvaneShortest=2\n", {"--shortest", "5"}, 8.0, true},
        LimitCase{"OptionShortestTen", "[General]\nTolvaneShortest=0\n", {"--shortest", "10"}, 8.0, false},
        LimitCase{"SettingsLongestSixty", "[General]\nTolvaneLongest=0\n", {}, 65.0, false},
        LimitCase{"SettingsLongestTwoMinutes", "[General]\nTolvaneLongest=1\n", {}, 65.0, true},
        LimitCase{
            "OptionReplacesTheSettingsLongest", "[General]\nTolvaneLongest=0\n", {"--longest", "120"}, 65.0, true},
        LimitCase{"OptionLongestSixty", "[General]\nTolvaneLongest=1\n", {"--longest", "60"}, 65.0, false},
        LimitCase{"SettingsScheduleLeavesTheHourOut", kNotAtTenOrEleven, {}, 8.0, false},
        LimitCase{"SettingsScheduleWithTheHour",
                  "[General]\nTolvaneScheduled=1\nTolvaneHours=111111111111111111111111\n",
                  {},
                  8.0,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// At real-time pace the finder hears the keys of the program's own engine
// thread, as the window's does.
TEST_F(MonitorDiscoverTest, RealtimeFindsTheClipToo) {
  const auto recording = Recording("short.wav", 2, 801, 6.0, 5.0);
  const Result run =
      RunProgram({"monitor", "--folder", Folder().string(), "--input", recording.string(), "--realtime", "--discover"});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(Lines(run.out, kFoundLine).size(), 1u) << run.out << run.err;
  EXPECT_EQ(UnnamedFiles(".kaf").size(), 1u);
  EXPECT_EQ(UnnamedFiles(".flac").size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(Cache() / "tolvane.cache"));
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* reason;
};

class MonitorDiscoverUsage : public MonitorDiscoverTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(MonitorDiscoverUsage, IsRefusedWithTheUsageHint) {
  std::vector<std::string> args{"monitor", "--folder", Folder().string(), "--input", "a.wav"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Result result = RunCommand(args);
  EXPECT_EQ(result.code, 2) << result.err;
  EXPECT_EQ(result.err,
            std::string("kaziderod-cli monitor: ") + GetParam().reason + "\ntry 'kaziderod-cli monitor --help'\n");
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_FALSE(std::filesystem::exists(Cache()));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, MonitorDiscoverUsage,
    testing::Values(
        UsageCase{"ZeroShortest", {"--discover", "--shortest", "0"}, "--shortest needs a number of seconds"},
        UsageCase{"NotANumber", {"--discover", "--longest", "long"}, "--longest needs a number of seconds"},
        UsageCase{"PartlyANumber", {"--discover", "--shortest", "5s"}, "--shortest needs a number of seconds"},
        UsageCase{"MoreThanADay", {"--discover", "--longest", "86401"}, "--longest needs a number of seconds"},
        UsageCase{"ShortestAboveLongest",
                  {"--discover", "--shortest", "120", "--longest", "60"},
                  "--shortest must not be longer than --longest"},
        UsageCase{"ShortestAboveTheSettingsLongest",
                  {"--discover", "--shortest", "120"},
                  "--shortest must not be longer than the settings' longest clip (60 seconds)"},
        UsageCase{"ShortestWithoutDiscover", {"--shortest", "5"}, "--shortest and --longest need --discover"},
        UsageCase{"LongestWithoutDiscover", {"--longest", "120"}, "--shortest and --longest need --discover"},
        // The finder takes the settings' choices only, until it takes any length.
        UsageCase{"ShortestNotAChoice",
                  {"--discover", "--shortest", "7"},
                  "--shortest takes 3, 5, 10, 15, 30, 60, 120, 180 or 300 seconds"},
        UsageCase{"LongestNotAChoice",
                  {"--discover", "--longest", "90"},
                  "--longest takes 60, 120, 180, 300 or 600 seconds"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kaz::cli
