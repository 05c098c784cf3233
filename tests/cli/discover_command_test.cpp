// kaziderod-cli discover on a recording composed of generated music: a clip
// played three times and a clip of the fingerprint folder played twice among
// music heard once.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/run_command.h"
#include "discover/discovery_stream.h"
#include "store/fingerprint_file.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wav_file.h"

namespace kaz::cli {
namespace {

using test_support::DiscoveryStream;

// Wraps the text in single quotes so that the shell takes it as one word and expands nothing in
// it. A quote inside cannot be escaped there, so it closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct RepeatLine {
  int id;
  double begin;
  double end;
};

class DiscoverCommandTest : public testing::Test {
 protected:
  // This seed goes into both the WAV that SetUp extracts and the two plays labelled "named", which
  // is what lets the fingerprint folder know that clip. No fingerprint is made for kClipSeed.
  static constexpr std::uint64_t kNamedSeed = 51;
  static constexpr std::uint64_t kClipSeed = 61;

  void SetUp() override {
    std::filesystem::create_directories(Folder());
    const auto named = dir_.File("Named Band - Known.wav");
    test_support::WriteWavFile(named, test_support::TestSignal(kNamedSeed).Music(12, 11025, 1));
    // A fatal failure here keeps the test body from running, so no test scans against an empty
    // fingerprint folder.
    ASSERT_EQ(RunCommand({"extract", "--folder", Folder().string(), named.string()}).code, 0);

    // Each stretch of music has its own seed, 601 to 605, so that only the two clips recur. The
    // lengths add up to 118 s: three plays of 8 s, two of 12 s and 70 s of music.
    stream_.AddMusic(601, 15);
    stream_.AddClip(kClipSeed, 8, "clip");
    stream_.AddClip(kNamedSeed, 12, "named");
    stream_.AddMusic(602, 20);
    stream_.AddClip(kClipSeed, 8, "clip");
    stream_.AddMusic(603, 10);
    stream_.AddClip(kNamedSeed, 12, "named");
    stream_.AddMusic(604, 15);
    stream_.AddClip(kClipSeed, 8, "clip");
    stream_.AddMusic(605, 10);
    test_support::InterleavedAudio audio;
    audio.Samples = stream_.Samples();
    audio.SampleRate = 11025;
    audio.Channels = 1;
    test_support::WriteWavFile(Recording(), audio);
  }

  std::filesystem::path Folder() const { return dir_.File("fingerprints"); }
  std::filesystem::path Recording() const { return dir_.File("recording.wav"); }

  // Runs the program as a user does, with its own settings.
  int RunProgram(const std::vector<std::string>& args, std::string& out, std::string& err) const {
    // The assignments before the program's name hold for this one command, so the child reads its
    // settings from the temporary folder and the environment of the test process stays as it is.
    std::string command = "HOME=" + Quote(dir_.Path().string()) + " XDG_CONFIG_HOME=" +
                          Quote(dir_.File("config").string()) + " " + Quote(KAZ_CLI_PROGRAM);
    for (const auto& arg : args) command += " " + Quote(arg);
    command += " >" + Quote(dir_.File("out.txt").string()) + " 2>" + Quote(dir_.File("err.txt").string());
    // The call returns when the shell has ended, so both output files are complete when they are
    // read below.
    const int status = std::system(command.c_str());
    out = ReadText(dir_.File("out.txt"));
    err = ReadText(dir_.File("err.txt"));
    // A program that did not exit normally gives -1, which no exit code can equal, so a check for
    // 0 fails.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Splits the --tsv output into its lines and tab-separated fields. Every line must be tagged
  // "repeat", so any other output fails the test. In "12.5" the point is at index 2 of 4
  // characters, which leaves the 2 that the check on decimals wants.
  static std::vector<RepeatLine> RepeatLines(const std::string& out) {
    std::vector<RepeatLine> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
      std::istringstream fields(line);
      std::string tag, id, begin, end;
      std::getline(fields, tag, '\t');
      std::getline(fields, id, '\t');
      std::getline(fields, begin, '\t');
      std::getline(fields, end, '\t');
      EXPECT_EQ(tag, "repeat") << line;
      // One decimal.
      EXPECT_EQ(begin.size() - begin.find('.'), 2u) << line;
      lines.push_back({std::stoi(id), std::stod(begin), std::stod(end)});
    }
    return lines;
  }

  test_support::TempDir dir_{"kaz-cli-discover"};
  // Covers the commands run inside the test process; RunProgram passes the same folder to its
  // child. It must stay below dir_, since members are initialised in the order of their
  // declaration.
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.File("config").string()};
  DiscoveryStream stream_;
};

TEST_F(DiscoverCommandTest, TsvPrintsEveryPlayOfTheClipThatNoFingerprintKnows) {
  std::string out, err;
  ASSERT_EQ(RunProgram({"discover", "--input", Recording().string(), "--folder", Folder().string(), "--tsv"}, out, err),
            0)
      << err;
  const auto lines = RepeatLines(out);
  std::vector<DiscoveryStream::Part> plays;
  for (const auto& part : stream_.Parts())
    if (part.label == "clip") plays.push_back(part);
  // The clip's three plays, in the order they are printed (the first two
  // when the clip is found); nothing of the named clip nor of the music.
  ASSERT_EQ(lines.size(), plays.size()) << out;
  // Lines and plays are paired by index, which is why the sizes are asserted first. One shared id
  // shows that the plays were taken for the same clip.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].id, lines[0].id);
    EXPECT_NEAR(lines[i].begin, plays[i].begin, 0.5) << out;
    EXPECT_NEAR(lines[i].end, plays[i].end, 0.5) << out;
  }
}

TEST_F(DiscoverCommandTest, WithoutTheFolderTheNamedClipIsFoundToo) {
  const auto empty = dir_.File("empty");
  std::filesystem::create_directories(empty);
  std::string out, err;
  ASSERT_EQ(RunProgram({"discover", "--input", Recording().string(), "--folder", empty.string(), "--tsv"}, out, err), 0)
      << err;
  // Counts lines per id, but only the number of ids is checked: one for each of the two clips.
  std::map<int, int> playsById;
  for (const auto& line : RepeatLines(out)) ++playsById[line.id];
  EXPECT_EQ(playsById.size(), 2u) << out;
}

TEST_F(DiscoverCommandTest, KeepWritesAnUnnamedFingerprintAndItsPreview) {
  const auto keep = dir_.File("kept");
  const Result result = RunCommand({"discover", "--input", Recording().string(), "--folder", Folder().string(),
                                    "--keep", keep.string(), "--longest", "30"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.out.find("Clip 1 ("), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("heard twice"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("1 recurring clip found"), std::string::npos) << result.out;
  std::vector<std::filesystem::path> kafs, flacs;
  // The folder may hold nothing but the fingerprint and its preview, so a temporary file left by
  // the command fails here.
  for (const auto& entry : std::filesystem::directory_iterator(keep)) {
    if (entry.path().extension() == ".kaf") kafs.push_back(entry.path());
    else if (entry.path().extension() == ".flac") flacs.push_back(entry.path());
    else ADD_FAILURE() << "left behind: " << entry.path();
  }
  ASSERT_EQ(kafs.size(), 1u);
  ASSERT_EQ(flacs.size(), 1u);
  EXPECT_EQ(kafs[0].stem(), flacs[0].stem());
  const auto fingerprint = ReadFingerprintFile(kafs[0]);
  EXPECT_EQ(fingerprint->Flags(), 2);
  EXPECT_EQ(fingerprint->Name().rfind("Unnamed 20", 0), 0u) << fingerprint->Name();
  // The time of the run is not known, so only the length is compared: 8 characters for "Unnamed "
  // and 19 for date and time.
  EXPECT_EQ(fingerprint->Name().size(), std::string("Unnamed YYYY-MM-DD hh:mm:ss").size()) << fingerprint->Name();
  // One key stands for 128 samples at 11025 Hz, so 8 s give about 689 keys, and the tolerance of 1
  // s is about 86 keys.
  EXPECT_NEAR(fingerprint->KeyCount() * 128 / 11025.0, 8.0, 1.0);

  // libsndfile wants the format field to be zero when a file is opened for reading, hence the
  // braces. The struct is filled by sf_open and stays readable after sf_close.
  SF_INFO info{};
  SNDFILE* preview = sf_open(flacs[0].c_str(), SFM_READ, &info);
  ASSERT_NE(preview, nullptr);
  sf_close(preview);
  EXPECT_EQ(info.samplerate, 11025);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
  EXPECT_NEAR(static_cast<double>(info.frames) / 11025, 8.0, 1.0);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

class DiscoverUsage : public testing::TestWithParam<UsageCase> {};

// Exit code 2 stands for wrong usage, and the message must name the subcommand that refused the
// arguments.
TEST_P(DiscoverUsage, IsRefused) {
  std::vector<std::string> args{"discover"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Result result = RunCommand(args);
  EXPECT_EQ(result.code, 2) << result.err;
  EXPECT_NE(result.err.find("kaziderod-cli discover: "), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DiscoverUsage,
    testing::Values(UsageCase{"NoInput", {"--tsv"}}, UsageCase{"ZeroShortest", {"--input", "a.wav", "--shortest", "0"}},
                    UsageCase{"NotANumber", {"--input", "a.wav", "--longest", "long"}},
                    UsageCase{"ShortestAboveLongest", {"--input", "a.wav", "--shortest", "20", "--longest", "10"}},
                    UsageCase{"Positional", {"--input", "a.wav", "b.wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kaz::cli
