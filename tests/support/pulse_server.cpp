#include "support/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kaz::test_support {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 15s;
constexpr auto kStopTimeout = 5s;

// Starts args with exactly the environment env and does not wait; stdout and
// stderr go to outputFile. Returns the child's pid, or -1.
pid_t SpawnProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::filesystem::path& outputFile) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Runs args with exactly the environment env; stdout and stderr go to
// outputFile (created or truncated). Returns the exit status, -1 when the
// program could not run or was killed.
int RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::filesystem::path& outputFile) {
  const pid_t pid = SpawnProcess(args, env, outputFile);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for a child of this process to end and reaps it; false when it
// still runs after timeout.
bool ReapChild(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool WantsPipeWire() {
  const char* server = std::getenv("KAZ_TEST_SOUND_SERVER");
  return server != nullptr && std::string(server) == "pipewire";
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened gives an empty string, because the insertion then only sets
  // failbit on text.
  text << in.rdbuf();
  return text.str();
}

// Whether the process still runs. A finished server that nobody has reaped
// yet (it is not our child: it daemonized) is a zombie and counts as ended.
bool Running(pid_t pid) {
  // Signal 0 delivers nothing and only tests for existence. EPERM means that the process exists
  // under another user, so ESRCH alone counts as ended.
  if (::kill(pid, 0) != 0) return errno != ESRCH;
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  // The line reads like "812 (pulseaudio) S 1 ...". The name may itself contain parentheses, so
  // the last one is sought, and the state letter stands two characters after it.
  const auto close = stat.rfind(')');
  // An unreadable stat file counts as still running. If the process vanished in between, the next
  // poll learns it from kill.
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

// Polls because waitpid works only for children. The process is tested before the deadline, so one
// that has already ended gives true even with a zero timeout.
bool WaitForEnd(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace

PulseServer::PulseServer() : pipeWire_(WantsPipeWire()), dir_("kaz-pulse") {
  const auto runtime = dir_.Path() / "pulse";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(dir_.Path() / "state");
  std::filesystem::create_directories(dir_.Path() / ".config");
  address_ = "unix:" + (runtime / "native").string();
  Launch();
  serverVariable_ = std::make_unique<ScopedEnv>("PULSE_SERVER", address_);
  cookieVariable_ = std::make_unique<ScopedEnv>("PULSE_COOKIE", (dir_.Path() / ".config/pulse/cookie").string());
}

void PulseServer::Launch() {
  if (pipeWire_) {
    LaunchPipeWire();
    return;
  }
  // No configuration script (-n): exactly the native protocol (anonymous,
  // the socket is private to the folder anyway) and one null sink. The
  // server never exits on idle and does not ask for real-time scheduling,
  // which a CI container would refuse.
  const std::vector<std::string> args = {
      "pulseaudio",
      "-n",
      "--daemonize=yes",
      "--exit-idle-time=-1",
      "--use-pid-file=yes",
      "--system=no",
      "--realtime=no",
      "--high-priority=no",
      "--no-cpu-limit=yes",
      "--log-target=file:" + (dir_.Path() / "server.log").string(),
      "-L",
      "module-native-protocol-unix auth-anonymous=1",
      "-L",
      std::string("module-null-sink sink_name=") + kSinkName +
          " sink_properties=device.description=" + kSinkDescription,
  };
  const int started = RunProcess(args, ClientEnvironment(), dir_.Path() / "start.out");
  if (started != 0) {
    const std::string details = ReadText(dir_.Path() / "start.out") + ServerLog();
    Stop();
    throw std::runtime_error("pulseaudio did not start (exit status " + std::to_string(started) + "): " + details);
  }

  // The daemon answers a little after its launcher has returned, later on
  // a busy machine.
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    answered = RunTool({"pactl", "info"}) == 0;
    if (!answered) std::this_thread::sleep_for(100ms);
  }
  if (!answered) {
    const std::string details = ServerLog();
    Stop();
    throw std::runtime_error("pulseaudio does not answer at " + address_ + ": " + details);
  }
}

void PulseServer::Exit() {
  if (pipeWire_) {
    // pipewire-pulse refuses "pactl exit" from any client, so the server
    // goes as a session manager ends it.
    StopPipeWire();
    if (!pipeWirePids_.empty()) throw std::runtime_error("pipewire did not exit");
    return;
  }
  const pid_t server = ServerPid();
  if (RunTool({"pactl", "exit"}) != 0) throw std::runtime_error("pactl exit was refused: " + ServerLog());
  if (server > 1 && !WaitForEnd(server, kStopTimeout)) throw std::runtime_error("pulseaudio did not exit");
}

// Meant to follow Exit, as Launch does not stop a server that is still running. The address stays
// the same, so the variables set by the constructor remain valid.
void PulseServer::Restart() { Launch(); }

// Returns 0 when the pid file is missing, empty or not a number; callers treat 0 as no server.
pid_t PulseServer::ServerPid() const {
  try {
    const std::string text = ReadText(dir_.Path() / "pulse" / "pid");
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
  } catch (...) {
    return 0;
  }
}

// The variables are restored before the server stops, so new clients in this process are not sent
// to a server that is going away. dir_ is destroyed after this body, once Stop has finished with
// the pid file.
PulseServer::~PulseServer() {
  cookieVariable_.reset();
  serverVariable_.reset();
  Stop();
}

void PulseServer::Stop() noexcept {
  if (pipeWire_) {
    StopPipeWire();
    return;
  }
  try {
    const pid_t server = ServerPid();
    if (server <= 1) return;
    ::kill(server, SIGTERM);
    if (!WaitForEnd(server, kStopTimeout)) {
      ::kill(server, SIGKILL);
      WaitForEnd(server, kStopTimeout);
    }
  } catch (...) {
    // No readable pid file: the server never got as far as writing it.
  }
}

void PulseServer::LaunchPipeWire() {
  const auto folder = dir_.Path();
  const std::vector<std::string> env = ClientEnvironment();
  const auto spawn = [&](const std::string& program) {
    const pid_t pid = SpawnProcess({program}, env, folder / (program + ".log"));
    if (pid <= 0) {
      StopPipeWire();
      throw std::runtime_error(program + " could not be started");
    }
    pipeWirePids_.push_back(pid);
  };
  // The session manager and the PulseAudio protocol server connect to
  // pipewire's socket, so it must be there first.
  spawn("pipewire");
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (!std::filesystem::exists(folder / "pipewire-0") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  spawn("wireplumber");
  spawn("pipewire-pulse");

  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    answered = RunTool({"pactl", "info"}) == 0;
    if (!answered) std::this_thread::sleep_for(50ms);
  }
  // The sink as PulseAudio's -L option makes it; the monitor source follows
  // a moment after the module has loaded.
  bool listed = answered && RunTool({"pactl", "load-module", "module-null-sink",
                                     std::string("sink_name=") + kSinkName,
                                     std::string("sink_properties=device.description=") + kSinkDescription}) == 0;
  while (listed) {
    std::string sources;
    RunTool({"pactl", "list", "short", "sources"}, &sources);
    if (sources.find(kMonitorName) != std::string::npos) break;
    if (std::chrono::steady_clock::now() > deadline) listed = false;
    std::this_thread::sleep_for(20ms);
  }
  if (!listed) {
    const std::string details = ServerLog();
    StopPipeWire();
    throw std::runtime_error("pipewire-pulse does not answer at " + address_ + " with the sink " + kSinkName + ": " +
                             details);
  }
}

void PulseServer::StopPipeWire() noexcept {
  // The clients of pipewire first, so that none of them restarts anything
  // while the core goes.
  while (!pipeWirePids_.empty()) {
    const pid_t pid = pipeWirePids_.back();
    ::kill(pid, SIGTERM);
    if (!ReapChild(pid, kStopTimeout)) {
      ::kill(pid, SIGKILL);
      ReapChild(pid, kStopTimeout);
    }
    pipeWirePids_.pop_back();
  }
}

std::vector<std::string> PulseServer::ClientEnvironment() const {
  const std::string folder = dir_.Path().string();
  // PipeWire's programs read the stock configuration only: the user's
  // folder is the empty one here, and the machine's (/etc) is bypassed by
  // naming the stock folder.
  const std::vector<std::string> own = {
      "PIPEWIRE_RUNTIME_DIR=" + folder,
      "PIPEWIRE_CONFIG_DIR=/usr/share/pipewire",
      "WIREPLUMBER_CONFIG_DIR=/usr/share/wireplumber",
      "XDG_STATE_HOME=" + folder + "/state",
      "PIPEWIRE_REMOTE=pipewire-0",
      "HOME=" + folder,
      "XDG_RUNTIME_DIR=" + folder,
      "XDG_CONFIG_HOME=" + folder + "/.config",
      "PULSE_RUNTIME_PATH=" + folder + "/pulse",
      "PULSE_STATE_PATH=" + folder + "/state",
      "PULSE_SERVER=" + address_,
      "PULSE_COOKIE=" + folder + "/.config/pulse/cookie",
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& o : own) replaced = replaced || o.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), own.begin(), own.end());
  return env;
}

std::string PulseServer::ServerLog() const {
  if (!pipeWire_) return ReadText(dir_.Path() / "server.log");
  std::string log;
  for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse"}) {
    log += std::string("--- ") + program + "\n" + ReadText(dir_.Path() / (std::string(program) + ".log"));
  }
  return log;
}

int PulseServer::RunTool(const std::vector<std::string>& args, std::string* output) const {
  // The atomic increment gives each call its own file, so concurrent calls do not truncate each
  // other's output.
  const auto file = dir_.Path() / ("tool-" + std::to_string(toolRuns_++) + ".out");
  const int status = RunProcess(args, ClientEnvironment(), file);
  if (output != nullptr) *output = ReadText(file);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return status;
}

}  // namespace kaz::test_support
