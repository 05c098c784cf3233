// kaziderod-cli capture on a private sound server: a clip plays into the
// null sink while the command records the sink's monitor for three seconds
// and writes the fingerprint.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/interrupt.h"
#include "cli/run_command.h"
#include "store/fingerprint_file.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz::cli {
namespace {

using test_support::PulseServer;

class CaptureCommandTest : public testing::Test {
 protected:
  test_support::TempDir dir_{"kaz-cli-capture"};
  // The settings of this run live in the temporary folder.
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.File("config").string()};
};

TEST_F(CaptureCommandTest, RecordsTheMonitorForTheSecondsAskedAndWritesTheFile) {
  PulseServer server;
  const auto clip = dir_.File("clip.wav");
  test_support::WriteWavFile(clip, test_support::TestSignal(41).Music(6.0, 44100, 2));
  const auto folder = dir_.File("fp");
  std::filesystem::create_directories(folder);

  std::atomic<bool> played{false};
  std::thread player([&] {
    server.RunTool({"paplay", "--device=" + std::string(PulseServer::kSinkName), clip.string()});
    played = true;
  });
  const Result result = RunCommand({"capture", "--name", "Live: Band - Short", "--folder", folder.string(), "--device",
                                    "Monitor of " + std::string(PulseServer::kSinkDescription), "--seconds", "3"});
  player.join();
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  EXPECT_EQ(result.err.find("no sound input"), std::string::npos) << result.err;

  const auto file = folder / "Live_ Band - Short.kaf";
  const std::string head = "Captured \"Live: Band - Short\" to \"" + file.string() + "\": ";
  const auto at = result.out.find(head);
  ASSERT_NE(at, std::string::npos) << result.out;
  std::smatch match;
  const std::string rest = result.out.substr(at + head.size());
  ASSERT_TRUE(std::regex_search(rest, match, std::regex("^([0-9]+) keys, 0:03\n"))) << result.out;
  const int keys = std::stoi(match[1]);
  // 3 s are 259 keys; they arrive 32 per step.
  EXPECT_GE(keys, 259);
  EXPECT_LT(keys, 259 + 3 * 32);
  EXPECT_EQ(keys % 32, 0);

  const auto fingerprint = ReadFingerprintFile(file);
  EXPECT_EQ(fingerprint->Name(), "Live: Band - Short");
  ASSERT_EQ(fingerprint->KeyCount(), keys);
  // The clip was heard, not silence (whose keys are 0).
  int sounding = 0;
  for (int i = 0; i < keys; ++i) sounding += fingerprint->Key(i) != 0 ? 1 : 0;
  EXPECT_GT(sounding, keys / 2);
}

TEST_F(CaptureCommandTest, CtrlCEndsCapturingAndSavesWhatWasHeard) {
  PulseServer server;
  const auto folder = dir_.File("fp");
  std::filesystem::create_directories(folder);
  // Held for the whole test, so that the signal never meets the default
  // action, even when it comes before or after the command's own catcher.
  const InterruptCatcher catcher;
  InterruptCatcher::Reset();
  std::thread ctrlC([] {
    // A moment into the capture.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::raise(SIGINT);
  });
  const Result result = RunCommand({"capture", "--name", "Band - Open End", "--folder", folder.string(), "--device",
                                    "Monitor of " + std::string(PulseServer::kSinkDescription)});
  ctrlC.join();
  InterruptCatcher::Reset();

  ASSERT_EQ(result.code, 0) << result.out << result.err;
  EXPECT_NE(result.err.find("Ctrl+C ends capturing"), std::string::npos) << result.err;
  const auto file = folder / "Band - Open End.kaf";
  EXPECT_NE(result.out.find("Captured \"Band - Open End\" to \"" + file.string() + "\": "), std::string::npos)
      << result.out;
  EXPECT_LT(ReadFingerprintFile(file)->KeyCount(), 20 * 86) << "ended well before the limit";
}

TEST_F(CaptureCommandTest, AMissingFingerprintFolderFailsBeforeListening) {
  const auto folder = dir_.File("absent");
  const Result result = RunCommand({"capture", "--name", "Band - Song", "--folder", folder.string(), "--seconds", "1"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.err, "kaziderod-cli capture: the fingerprint folder \"" + folder.string() +
                            "/\" does not exist; create it with: mkdir -p \"" + folder.string() + "/\"\n");
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace kaz::cli
