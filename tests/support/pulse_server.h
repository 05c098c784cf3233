#pragma once
// A private PulseAudio server for tests that record live audio.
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
// The destructor stops the server by the process id from its pid file and
// removes the folder.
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

  // Ends the server as a client can (pactl exit) and waits until it has
  // gone; raises std::runtime_error when it refuses or stays. Restart starts
  // it again in the same folder, at the same address, with the same sink;
  // it raises as the constructor does.
  void Exit();
  void Restart();

 private:
  void Launch();
  pid_t ServerPid() const;
  void Stop() noexcept;
  std::vector<std::string> ClientEnvironment() const;
  std::string ServerLog() const;

  TempDir dir_;
  std::string address_;
  std::unique_ptr<ScopedEnv> serverVariable_;
  std::unique_ptr<ScopedEnv> cookieVariable_;
  mutable std::atomic<unsigned> toolRuns_{0};  // names the output files of RunTool
};

}  // namespace kaz::test_support
