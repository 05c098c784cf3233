#pragma once
// LocalConnection: a plain blocking client connection to a local (Unix
// domain) stream socket. The second copy of the program talks to the running
// copy through it before any Qt object exists, and the running copy uses it
// to see whether another copy still answers at its socket.
//
// Not thread-safe; one owner. Move-only; closes its descriptor.
#include <string>
#include <string_view>

namespace kaz {

class LocalConnection {
 public:
  // Connects to the socket file at path. When blocking, waits while the
  // listener's queue of new connections is full; otherwise that case fails
  // with EAGAIN. On failure the connection is closed and Error() holds the
  // errno value (ENOENT: no socket; ECONNREFUSED: nobody listens there;
  // ENAMETOOLONG: the path does not fit a socket address).
  static LocalConnection Connect(const std::string& path, bool blocking = true);

  LocalConnection() = default;
  ~LocalConnection();
  LocalConnection(LocalConnection&& other) noexcept;
  LocalConnection& operator=(LocalConnection&& other) noexcept;
  LocalConnection(const LocalConnection&) = delete;
  LocalConnection& operator=(const LocalConnection&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Error() const { return error_; }

  // Writes all of bytes. False when the peer has gone (no SIGPIPE is raised).
  bool SendAll(std::string_view bytes);
  // Reads count bytes, waiting as long as that takes; fewer when the peer
  // ends the connection first.
  std::string Receive(std::size_t count);
  void Close();

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace kaz
