#pragma once
// A private sound server for tests that record live audio: PulseAudio, or
// PipeWire with its PulseAudio protocol server when KAZ_TEST_SOUND_SERVER is
// "pipewire".
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kaz::test_support {

// Starts a PulseAudio server of its own in a fresh temporary folder (its
// runtime, state and home folders, socket and log), with one null sink
// named kSinkName (described as kSinkDescription) whose monitor source
// records what is played into it. Works as root and without a desktop
// session. While the object lives, PULSE_SERVER and PULSE_COOKIE of the
// test process point at this server, so the sound server clients made by
// the code under test connect to it.
//
// With KAZ_TEST_SOUND_SERVER=pipewire the server is pipewire, wireplumber
// and pipewire-pulse, started as children with the stock configuration
// (none of the user's or the machine's), the same sink made over the
// PulseAudio protocol. The programs expect a session bus; run the tests
// under dbus-run-session.
//
// The destructor stops the server (PulseAudio by the process id from its pid
// file, PipeWire's programs as its children) and removes the folder.
class PulseServer {
 public:
  static constexpr const char* kSinkName = "kaz_test";
  static constexpr const char* kSinkDescription = "KazTestSink";
  static constexpr const char* kMonitorName = "kaz_test.monitor";

  // Raises std::runtime_error, with the server's log, when the server does
  // not start or does not answer within about 15 seconds.
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // The address clients use: "unix:<folder>/pulse/native".
  const std::string& Address() const { return address_; }
  const std::filesystem::path& Folder() const { return dir_.Path(); }

  // Runs a client tool (pactl, paplay, ...) against this server and returns
  // its exit status, -1 when it could not run or was killed. What it prints
  // goes to output when given, else nowhere. Thread-safe.
  int RunTool(const std::vector<std::string>& args, std::string* output = nullptr) const;

  // Whether this is PipeWire rather than PulseAudio (KAZ_TEST_SOUND_SERVER).
  bool IsPipeWire() const { return pipeWire_; }

  // Ends the server as a client can (pactl exit; PipeWire refuses that, so
  // its programs get SIGTERM) and waits until it has
  // gone; raises std::runtime_error when it refuses or stays. Restart starts
  // it again in the same folder, at the same address, with the same sink;
  // it raises as the constructor does.
  void Exit();
  void Restart();

 private:
  void Launch();
  void LaunchPipeWire();
  void StopPipeWire() noexcept;
  pid_t ServerPid() const;
  void Stop() noexcept;
  std::vector<std::string> ClientEnvironment() const;
  std::string ServerLog() const;

  bool pipeWire_ = false;
  std::vector<pid_t> pipeWirePids_;  // pipewire, wireplumber, pipewire-pulse while they run
  TempDir dir_;
  std::string address_;
  std::unique_ptr<ScopedEnv> serverVariable_;
  std::unique_ptr<ScopedEnv> cookieVariable_;
  mutable std::atomic<unsigned> toolRuns_{0};  // names the output files of RunTool
};

}  // namespace kaz::test_support
