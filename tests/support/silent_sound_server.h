#pragma once
// A sound server that hangs: a socket that accepts every connection and
// never says a word, as a server stopped in the middle of its work does.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kaz::test_support {

// Listens on a Unix socket in a fresh temporary folder and points
// PULSE_SERVER of the test process at it while the object lives. Clients
// connect, and then wait for an answer that never comes until their own
// timeout. Connections() counts the clients accepted so far. The destructor
// closes every connection and the socket.
class SilentSoundServer {
 public:
  // Raises std::runtime_error when the socket cannot be made.
  SilentSoundServer();
  ~SilentSoundServer();
  SilentSoundServer(const SilentSoundServer&) = delete;
  SilentSoundServer& operator=(const SilentSoundServer&) = delete;

  int Connections() const { return connections_.load(); }

 private:
  void Accept();

  TempDir dir_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // wakes the accepting thread at the end
  std::vector<int> clients_;
  std::atomic<int> connections_{0};
  std::unique_ptr<ScopedEnv> serverVariable_;
  std::thread acceptor_;
};

}  // namespace kaz::test_support
