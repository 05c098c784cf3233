// keys, pack and dump run in-process on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/run_command.h"
#include "fingerprint/key_generator.h"
#include "fingerprint/stream_keyer.h"

namespace kaz::cli {
namespace {

// Each test works in a folder named after itself, so files such as x.kaf, used by more than one
// test, do not meet. The name can be read in the initialiser because GoogleTest constructs the
// fixture while its test is the current one.
class InspectionCommandsTest : public testing::Test {
 protected:
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("kaz_cli_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
};

// Five seconds of two tones, as 16-bit mono samples at 11025 Hz.
std::vector<std::int16_t> TwoTones() {
  std::vector<std::int16_t> samples(5 * 11025);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / 11025.0;
    // The first tone stays at 440 Hz. The second rises, because its phase grows with t * (1 + t /
    // 10): its frequency is 1250 * (1 + t / 5), from 1250 Hz to 2500 Hz at the end. The amplitudes
    // add up to at most 13000, well inside 16 bits.
    samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * 1250 * t * (1 + t / 10)));
  }
  return samples;
}

void WriteMonoWav(const std::string& path, const std::vector<std::int16_t>& samples) {
  // Writes the lowest byte first, as WAV headers need, whatever the byte order of the machine.
  auto le32 = [](std::ostream& o, std::uint32_t v) { for (int i = 0; i < 4; ++i) o.put(static_cast<char>(v >> (8 * i))); };
  auto le16 = [](std::ostream& o, std::uint16_t v) { o.put(static_cast<char>(v)); o.put(static_cast<char>(v >> 8)); };
  std::ofstream o(path, std::ios::binary);
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  o << "RIFF";
  // The RIFF size leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for the format chunk
  // and 8 for the data chunk's header make 36. Five seconds of samples are 110250 bytes, so 110286
  // is written.
  le32(o, 36 + dataBytes);
  o << "WAVEfmt ";
  // The format chunk has 16 bytes: PCM, one channel, the sample rate, the byte rate of 11025 * 2 =
  // 22050, 2 bytes per frame and 16 bits per sample.
  le32(o, 16);
  le16(o, 1);
  le16(o, 1);
  le32(o, 11025);
  le32(o, 22050);
  le16(o, 2);
  le16(o, 16);
  o << "data";
  le32(o, dataBytes);
  o.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

std::string KeyLines(const std::vector<std::uint32_t>& keys) {
  std::string text;
  char line[16];
  // Eight digits, the line end and the terminating zero take 10 of the 16 bytes. The padding and
  // the lower case matter, because the text is compared exactly with the command's output.
  for (auto k : keys) {
    std::snprintf(line, sizeof line, "%08x\n", k);
    text += line;
  }
  return text;
}

TEST_F(InspectionCommandsTest, KeysOfWavAndRawAgreeWithTheGenerator) {
  const auto samples = TwoTones();
  WriteMonoWav(Path("tones.wav"), samples);
  {
    // The block closes the stream, so all samples are on disk before the command reads the file.
    std::ofstream raw(Path("tones.raw"), std::ios::binary);
    raw.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  }
  KeyGenerator generator;
  const auto expected = StreamKeyer::KeysOf(generator, samples);
  // 55125 samples hold 13 whole blocks of 4096; less 2 that leaves 11, with 32 keys each, or 352.
  // This also shows that the comparisons below are not made on empty lists.
  ASSERT_EQ(expected.size(), 32u * (samples.size() / 4096 - 2));

  const auto fromWav = RunCommand({"keys", Path("tones.wav")});
  ASSERT_EQ(fromWav.code, 0) << fromWav.err;
  EXPECT_EQ(fromWav.out, KeyLines(expected));
  const auto fromRaw = RunCommand({"keys", "--raw", Path("tones.raw")});
  ASSERT_EQ(fromRaw.code, 0) << fromRaw.err;
  EXPECT_EQ(fromRaw.out, fromWav.out);
}

TEST_F(InspectionCommandsTest, PackThenDumpGivesBackNameAndKeys) {
  // Upper case, an empty line and spaces around a key are all accepted. The five lines give four
  // keys, which dump prints in lower case and without the spaces.
  const std::string keys = "0000000f\n00000010\nDEADBEEF\n\n  00000001  \n";
  const auto packed = RunCommand({"pack", "--name", "Band - Song", Path("song.kaf")}, keys);
  ASSERT_EQ(packed.code, 0) << packed.err;
  const auto dumped = RunCommand({"dump", "--keys", Path("song.kaf")});
  ASSERT_EQ(dumped.code, 0) << dumped.err;
  // Four keys of 128 samples each last about 0.05 s at 11025 Hz, hence the duration of 0:00.
  EXPECT_EQ(dumped.out,
            "name: Band - Song\nflags: 0\nkeys: 4\nduration: 0:00\n"
            "0000000f\n00000010\ndeadbeef\n00000001\n");
}

TEST_F(InspectionCommandsTest, PackReadsKeysFromAFile) {
  { std::ofstream(Path("keys.txt")) << "00000001\n00000002\n"; }
  ASSERT_EQ(RunCommand({"pack", "--name", "x", "--keys", Path("keys.txt"), Path("x.kaf")}).code, 0);
  EXPECT_NE(RunCommand({"dump", Path("x.kaf")}).out.find("keys: 2\n"), std::string::npos);
}

// The second line has five digits instead of eight. The first key is good, but the command must
// not leave a file with only the keys before the bad line.
TEST_F(InspectionCommandsTest, PackRefusesABadKeyLineAndWritesNothing) {
  const auto packed = RunCommand({"pack", "--name", "x", Path("x.kaf")}, "00000001\n12345\n");
  EXPECT_EQ(packed.code, 1);
  EXPECT_NE(packed.err.find("line 2"), std::string::npos) << packed.err;
  EXPECT_FALSE(std::filesystem::exists(Path("x.kaf")));
}

TEST_F(InspectionCommandsTest, DamagedFileGivesTheFormatMessageAndExitCode1) {
  { std::ofstream(Path("bad.kaf")) << "FINGERPRINT but not really a fingerprint file at all"; }
  const auto dumped = RunCommand({"dump", Path("bad.kaf")});
  EXPECT_EQ(dumped.code, 1);
  // The message gives the file name without its folder, so the expected text does not depend on
  // where the temporary folder is.
  EXPECT_EQ(dumped.err, "kaziderod-cli dump: \"bad.kaf\" does not have the right file format\n");
}

// The same name is used for another struct in the discover tests; the unnamed namespaces keep the
// two apart.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int code;
};

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, ExitCode) {
  const auto result = RunCommand(GetParam().args, "");
  EXPECT_EQ(result.code, GetParam().code) << result.err;
  if (GetParam().code == 2) {
    // The reason and where help is, not the whole usage.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_EQ(result.err.rfind("kaziderod-cli", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("--help'\n"), std::string::npos) << result.err;
    // Refused arguments must leave standard output empty, so a script that reads it never takes an
    // error for a result.
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  // Help goes to standard output and counts as success. For the cases with code 1 nothing but the
  // code is checked.
  if (GetParam().code == 0) {
    EXPECT_NE(result.out.find("usage:"), std::string::npos);
  }
}

// Code 2 is for arguments that are wrong in themselves, such as "3s" for a number of seconds, and
// code 1 for well-formed ones whose file does not exist. The names become part of the test names,
// so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageTest,
    testing::Values(UsageCase{"NoCommand", {}, 2}, UsageCase{"UnknownCommand", {"frobnicate"}, 2},
                    UsageCase{"Help", {"--help"}, 0}, UsageCase{"KeysHelp", {"keys", "--help"}, 0},
                    UsageCase{"PackHelp", {"pack", "--help"}, 0}, UsageCase{"DumpHelp", {"dump", "--help"}, 0},
                    UsageCase{"KeysWithoutFile", {"keys"}, 2}, UsageCase{"PackWithoutName", {"pack", "x.kaf"}, 2},
                    UsageCase{"DumpUnknownOption", {"dump", "--frob", "x.kaf"}, 2},
                    UsageCase{"KeysMissingFile", {"keys", "/nonexistent/x.wav"}, 1},
                    UsageCase{"DumpMissingFile", {"dump", "/nonexistent/x.kaf"}, 1},
                    UsageCase{"ExtractHelp", {"extract", "--help"}, 0},
                    UsageCase{"ExtractNothing", {"extract"}, 2},
                    UsageCase{"ExtractBadThreads", {"extract", "-j", "0", "x.wav"}, 2},
                    UsageCase{"MonitorHelp", {"monitor", "--help"}, 0},
                    UsageCase{"MonitorLeftAndRight", {"monitor", "--left", "--right"}, 2},
                    UsageCase{"MonitorStartWithoutInput", {"monitor", "--start", "2026-01-01 00:00:00"}, 2},
                    UsageCase{"MonitorBadStart", {"monitor", "--input", "x.wav", "--start", "yesterday"}, 2},
                    UsageCase{"MonitorEmptyLogName", {"monitor", "--log", ""}, 2},
                    UsageCase{"HistoryHelp", {"history", "--help"}, 0},
                    UsageCase{"HistoryWithoutInput", {"history", "--out", "h.csv"}, 2},
                    UsageCase{"HistoryWithoutOut", {"history", "--input", "x.wav"}, 2},
                    UsageCase{"HistoryWithSpeech", {"history", "--input", "x.wav", "--out", "h.csv", "--speak"}, 2},
                    UsageCase{"CaptureHelp", {"capture", "--help"}, 0},
                    UsageCase{"CaptureWithoutName", {"capture", "--seconds", "3"}, 2},
                    UsageCase{"CaptureEmptyName", {"capture", "--name", ""}, 2},
                    UsageCase{"CaptureBadSeconds", {"capture", "--name", "A - B", "--seconds", "0"}, 2},
                    UsageCase{"CaptureWordForSeconds", {"capture", "--name", "A - B", "--seconds", "3s"}, 2},
                    UsageCase{"CaptureLeftAndRight", {"capture", "--name", "A - B", "--left", "--right"}, 2},
                    UsageCase{"CaptureExtraArgument", {"capture", "--name", "A - B", "extra"}, 2},
                    UsageCase{"DevicesHelp", {"devices", "--help"}, 0},
                    UsageCase{"LoadHelp", {"load", "--help"}, 0},
                    UsageCase{"ListExtraArgument", {"list", "extra"}, 2}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kaz::cli
