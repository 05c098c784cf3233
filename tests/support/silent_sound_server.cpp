/*
 * Accepts Unix socket connections on a background thread and holds them open without reading or
 * replying. The thread starts last in the constructor and sleeps in poll on the listener and a
 * wake pipe. The destructor writes a byte to the pipe and joins the thread before it closes any
 * descriptor; clients_ needs no lock because only the thread touches it until then.
 */
#include "support/silent_sound_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace kaz::test_support {

SilentSoundServer::SilentSoundServer() : dir_("kaz-silent-server") {
  const std::string path = (dir_.Path() / "native").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path has a fixed size, and >= keeps room for the terminating zero copied below.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("cannot listen on " + path);
  }
  serverVariable_ = std::make_unique<ScopedEnv>("PULSE_SERVER", "unix:" + path);
  acceptor_ = std::thread([this] { Accept(); });
}

SilentSoundServer::~SilentSoundServer() {
  const char byte = 0;
  (void)!::write(wake_[1], &byte, 1);
  acceptor_.join();
  for (const int client : clients_) ::close(client);
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void SilentSoundServer::Accept() {
  while (true) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Tested before the listener, so shutdown wins over connections still queued.
    if (fds[1].revents != 0) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Kept open and never read: the client's greeting goes unanswered.
    clients_.push_back(client);
    // Atomic, as tests read the count while this thread runs.
    ++connections_;
  }
}

}  // namespace kaz::test_support
