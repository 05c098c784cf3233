// kaziderod-cli monitor, run as a program, through a sound server that
// exits and comes back and a source that is removed and added again: it
// reports each loss once, keeps running and recognises the next clip
// without being restarted.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_command.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz::cli {
namespace {

using namespace std::chrono_literals;
using test_support::PulseServer;

// The program, running with its standard output and error in one pipe,
// whose lines are collected as they come.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot run " + args[0]);
    }
    reader_ = std::thread([this, fd = fds[0]] { ReadLines(fd); });
  }
  ~RunningProgram() {
    if (pid_ > 0) Interrupt();
    if (reader_.joinable()) reader_.join();
  }

  // Waits until a line (after the first `from` lines) matches; returns its
  // number or -1.
  int WaitForLine(const std::regex& pattern, std::size_t from = 0, std::chrono::seconds timeout = 40s) {
    std::unique_lock lock(mutex_);
    int found = -1;
    changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < lines_.size(); ++i) {
        if (std::regex_search(lines_[i], pattern)) {
          found = static_cast<int>(i);
          return true;
        }
      }
      return ended_;
    });
    return found;
  }
  std::size_t Count(const std::regex& pattern) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const std::string& line : lines_) n += std::regex_search(line, pattern) ? 1 : 0;
    return n;
  }
  std::size_t LineCount() {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }
  std::string Output() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Ctrl+C; returns the exit status, -1 for a crash.
  int Interrupt() {
    ::kill(pid_, SIGINT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  void ReadLines(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
      if (n <= 0) continue;
      pending.append(buffer, static_cast<std::size_t>(n));
      std::lock_guard lock(mutex_);
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        lines_.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
      changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

class MonitorRecoveryTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    for (int i = 0; i < 3; ++i) {
      clips_.push_back(dir_.File("Band - Clip " + std::to_string(i) + ".wav"));
      test_support::WriteWavFile(clips_.back(), test_support::TestSignal(700 + i).Music(9.0, 44100, 2));
    }
    const Result extracted = RunCommand({"extract", "--folder", folder_.string(), clips_[0].string(),
                                         clips_[1].string(), clips_[2].string()});
    ASSERT_EQ(extracted.code, 0) << extracted.out << extracted.err;
  }

  // Plays a clip into the sink; true when paplay played it all.
  bool Play(PulseServer& server, const std::string& sink, int clip) {
    return server.RunTool({"paplay", "--device=" + sink, clips_[static_cast<std::size_t>(clip)].string()}) == 0;
  }

  std::regex Detected(int clip) { return std::regex("^detect\t[0-9.]+\tBand - Clip " + std::to_string(clip) + "\t"); }

  test_support::TempDir dir_{"kaz-cli-recovery"};
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.File("config").string()};
  std::filesystem::path folder_ = dir_.File("fp");
  std::vector<std::filesystem::path> clips_;
};

const std::regex kLost("Sound input lost: ");
const std::regex kBack("Sound input back");

TEST_F(MonitorRecoveryTest, ServerRestartAndSourceRemovalAreRecoveredFrom) {
  PulseServer server;
  std::string loaded;
  ASSERT_EQ(server.RunTool({"pactl", "load-module", "module-null-sink", "sink_name=kaz_room"}, &loaded), 0);
  // Listening to the room sink's monitor, named as the server names it.
  RunningProgram monitor({KAZ_CLI_PROGRAM, "monitor", "--folder", folder_.string(), "--device", "kaz_room.monitor",
                          "--tsv"});
  ASSERT_GE(monitor.WaitForLine(std::regex("fingerprints were loaded")), 0) << monitor.Output();
  std::this_thread::sleep_for(1s);  // the input opens right after loading
  ASSERT_TRUE(Play(server, "kaz_room", 0));
  ASSERT_GE(monitor.WaitForLine(Detected(0)), 0) << monitor.Output();
  EXPECT_EQ(monitor.Count(std::regex("no sound input")), 0u) << monitor.Output();

  // The server exits: one line, and the program keeps running.
  server.Exit();
  const int lost = monitor.WaitForLine(kLost);
  ASSERT_GE(lost, 0) << monitor.Output();
  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(monitor.Running());
  EXPECT_EQ(monitor.Count(kLost), 1u) << monitor.Output();

  // It comes back with the same source: the next clip is recognised.
  server.Restart();
  ASSERT_EQ(server.RunTool({"pactl", "load-module", "module-null-sink", "sink_name=kaz_room"}, &loaded), 0);
  ASSERT_GE(monitor.WaitForLine(kBack, static_cast<std::size_t>(lost)), 0) << monitor.Output();
  const std::size_t afterRestart = monitor.LineCount();
  ASSERT_TRUE(Play(server, "kaz_room", 1));
  ASSERT_GE(monitor.WaitForLine(Detected(1), afterRestart), 0) << monitor.Output();

  // The source is removed and added again.
  ASSERT_EQ(server.RunTool({"pactl", "unload-module", loaded.substr(0, loaded.find('\n'))}), 0);
  const int removed = monitor.WaitForLine(kLost, afterRestart);
  ASSERT_GE(removed, 0) << monitor.Output();
  ASSERT_EQ(server.RunTool({"pactl", "load-module", "module-null-sink", "sink_name=kaz_room"}), 0);
  ASSERT_GE(monitor.WaitForLine(kBack, static_cast<std::size_t>(removed)), 0) << monitor.Output();
  const std::size_t afterReload = monitor.LineCount();
  ASSERT_TRUE(Play(server, "kaz_room", 2));
  ASSERT_GE(monitor.WaitForLine(Detected(2), afterReload), 0) << monitor.Output();

  EXPECT_EQ(monitor.Count(kLost), 2u) << monitor.Output();
  EXPECT_EQ(monitor.Count(kBack), 2u) << monitor.Output();
  EXPECT_EQ(monitor.Interrupt(), 0) << monitor.Output();
}

// A listener started before the sound server (at login, say): it reports
// the missing server once, keeps trying, and when the server comes it
// listens to its input — one named by --device is looked up only then.
struct FirstStartCase {
  const char* name;
  std::vector<std::string> device;  // the --device option, if any
  const char* sink;                 // what the input records
};

void PrintTo(const FirstStartCase& c, std::ostream* os) { *os << c.name; }

class MonitorFirstStartTest : public MonitorRecoveryTest, public testing::WithParamInterface<FirstStartCase> {};

TEST_P(MonitorFirstStartTest, NoServerAtTheStartIsWaitedFor) {
  const FirstStartCase& c = GetParam();
  PulseServer server;
  server.Exit();
  std::vector<std::string> args = {KAZ_CLI_PROGRAM, "monitor", "--folder", folder_.string(), "--tsv"};
  args.insert(args.end(), c.device.begin(), c.device.end());
  RunningProgram monitor(args);
  const std::regex unreachable("Cannot connect to the sound server");
  const int lost = monitor.WaitForLine(unreachable);
  ASSERT_GE(lost, 0) << monitor.Output();
  std::this_thread::sleep_for(5s);
  ASSERT_TRUE(monitor.Running()) << monitor.Output();
  EXPECT_EQ(monitor.Count(unreachable), 1u) << monitor.Output();

  server.Restart();
  ASSERT_EQ(server.RunTool({"pactl", "load-module", "module-null-sink", "sink_name=kaz_room"}), 0);
  ASSERT_GE(monitor.WaitForLine(kBack, static_cast<std::size_t>(lost)), 0) << monitor.Output();
  const std::size_t back = monitor.LineCount();
  ASSERT_TRUE(Play(server, c.sink, 0));
  ASSERT_GE(monitor.WaitForLine(Detected(0), back), 0) << monitor.Output();
  EXPECT_EQ(monitor.Count(unreachable), 1u) << monitor.Output();
  EXPECT_EQ(monitor.Count(kBack), 1u) << monitor.Output();
  EXPECT_EQ(monitor.Count(std::regex("no sound input")), 0u) << monitor.Output();
  EXPECT_EQ(monitor.Interrupt(), 0) << monitor.Output();
}

INSTANTIATE_TEST_SUITE_P(Inputs, MonitorFirstStartTest,
                         testing::Values(FirstStartCase{"DefaultInput", {}, PulseServer::kSinkName},
                                         FirstStartCase{"NamedInput", {"--device", "kaz_room.monitor"}, "kaz_room"}),
                         [](const testing::TestParamInfo<FirstStartCase>& info) { return info.param.name; });

// 'devices' shows the number, the server's name and the description.
TEST_F(MonitorRecoveryTest, DevicesListsNumberServerNameAndDescription) {
  PulseServer server;
  const Result listed = RunCommand({"devices"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("-1\t@DEFAULT_SOURCE@\tDefault input device\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("0\t" + std::string(PulseServer::kMonitorName) + "\tMonitor of " +
                            PulseServer::kSinkDescription + "\n"),
            std::string::npos)
      << listed.out;
}

// An explicit --device that names no input is an error that lists the
// inputs; it never falls back to the default input.
TEST_F(MonitorRecoveryTest, AnUnknownDeviceIsAnErrorListingTheInputs) {
  PulseServer server;
  for (const char* command : {"monitor", "capture"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, "--folder", folder_.string(), "--device", "kaz_rooom.monitor"};
    if (std::string(command) == "capture") args.insert(args.end(), {"--name", "X", "--seconds", "1"});
    const Result result = RunCommand(args);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err.rfind(std::string("kaziderod-cli ") + command + ": no sound input \"kaz_rooom.monitor\"", 0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find(std::string("\n0\t") + PulseServer::kMonitorName + "\t"), std::string::npos)
        << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

}  // namespace
}  // namespace kaz::cli
