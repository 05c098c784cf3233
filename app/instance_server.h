#pragma once
// InstanceServer: the running copy's end of the hand-off. A second copy of
// the program connects to the local socket, hands over its argument block
// and asks the running copy to come to the front (common/handoff_frame.h).
//
// Each connection is checked before a byte of it is read: a peer that runs
// as another user is refused like a foreign block — the message "Invalid
// data structure passed in WM_COPYDATA" and the answer 0. So is a stream
// that is malformed (an unknown message kind, a block over the size limit).
// A sender that goes away in the middle of a message is dropped without a
// word: nobody is left to answer.
//
// Handlers run one at a time, in the order their messages arrived, even when
// a handler processes window events (an extraction may take minutes) and
// more connections arrive meanwhile: those messages wait in a queue. Of each
// connection at most one message waits, so a sender cannot make the queue
// grow without bound.
//
// Thread rules: window thread only. Must not be destroyed from inside one of
// its handlers.
#include <sys/types.h>

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/handoff_frame.h"
#include "common/message_box.h"

class QLocalServer;
class QLocalSocket;

namespace kaz {

class InstanceServer : public QObject {
  Q_OBJECT

 public:
  struct Handlers {
    // A received block with the sender's tag; returns the answer (1:
    // accepted). Exceptions are caught, reported and answered with 0.
    std::function<int(std::uint32_t tag, const std::string& block)> copyData;
    // Bring the program to the front.
    std::function<void()> onActivate;
  };

  // Listens at socketPath once Listen is called. messages shows the refusals
  // and must outlive the server. peerAllowed says whether a peer of that
  // effective user id may hand over; empty: only this process's user.
  InstanceServer(std::string socketPath, IMessageBox& messages, Handlers handlers,
                 std::function<bool(uid_t)> peerAllowed = {}, QObject* parent = nullptr);
  // Stops listening (the socket file goes) and drops open connections.
  ~InstanceServer() override;
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts listening, for this user only. A socket file that nobody answers
  // at (left by a copy that crashed) is replaced. False when another copy
  // answers there (its socket is left alone) or the socket cannot be made;
  // ErrorString says why. This copy then runs without taking hand-offs.
  bool Listen();
  bool IsListening() const;
  const std::string& ErrorString() const { return error_; }
  const std::string& SocketPath() const { return socketPath_; }

 private:
  struct Connection;
  // A message to hand to the handlers, or a refusal to answer.
  struct Pending {
    std::shared_ptr<Connection> connection;
    bool refusal = false;
    HandoffMessage message;
  };

  void AcceptConnections();
  void Accept(QLocalSocket* socket);
  void ReadFrom(const std::shared_ptr<Connection>& connection);
  void Decode(const std::shared_ptr<Connection>& connection);
  void Dropped(QLocalSocket* socket);
  void Enqueue(Pending pending);
  void Pump();
  void Handle(Pending& pending);
  void Refuse(Connection& connection);
  int CopyData(std::uint32_t tag, const std::string& block);

  const std::string socketPath_;
  IMessageBox& messages_;
  const Handlers handlers_;
  const std::function<bool(uid_t)> peerAllowed_;
  std::unique_ptr<QLocalServer> server_;
  std::string error_;
  // Open connections by their socket; a connection lives on in the queue
  // after its socket has gone.
  std::map<QLocalSocket*, std::shared_ptr<Connection>> connections_;
  std::deque<Pending> queue_;
  // True while Pump hands messages to the handlers: a nested call (from
  // events a handler processes) leaves the new message to the running loop.
  bool pumping_ = false;
  // A call of Pump is posted to the event queue.
  bool pumpPosted_ = false;
};

}  // namespace kaz
