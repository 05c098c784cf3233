/*
 * Keeps one Unix stream socket and repeats partial transfers until the asked amount is through or
 * the transfer fails. Failures are not thrown: the errno value goes to error_. A negative fd_
 * means closed, and both transfer loops test it before each system call.
 */
#include "app/local_connection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kaz {

LocalConnection LocalConnection::Connect(const std::string& path, bool blocking) {
  LocalConnection connection;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The ending zero must fit too: with the 108-byte sun_path of Linux, 107 characters pass and 108
  // are refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    connection.error_ = ENAMETOOLONG;
    return connection;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  connection.fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (connection.fd_ < 0) {
    connection.error_ = errno;
    return connection;
  }
  if (::connect(connection.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    connection.error_ = errno;
    // error_ is taken first because closing may change errno.
    connection.Close();
  }
  return connection;
}

LocalConnection::~LocalConnection() { Close(); }

LocalConnection::LocalConnection(LocalConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

LocalConnection& LocalConnection::operator=(LocalConnection&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

void LocalConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LocalConnection::SendAll(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      error_ = sent < 0 ? errno : EPIPE;
      return false;
    }
    // After 3 of 10 bytes were taken, the loop goes on with the other 7.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return fd_ >= 0;
}

std::string LocalConnection::Receive(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (fd_ >= 0 && got < count) {
    const ssize_t n = ::recv(fd_, bytes.data() + got, count - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the peer's orderly end, so error_ 0 with a short result tells it from a failure.
      error_ = n < 0 ? errno : 0;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace kaz
