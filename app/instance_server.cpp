#include "app/instance_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <cerrno>
#include <exception>
#include <optional>
#include <utility>

#include "app/handoff_receiver.h"
#include "app/local_connection.h"

namespace kaz {

struct InstanceServer::Connection {
  QPointer<QLocalSocket> socket;
  HandoffFrameDecoder decoder;
  // A message of this connection waits in the queue or is being handled;
  // the next one is decoded only after it.
  bool waiting = false;
  // Refused: nothing more of it is read or handled.
  bool refused = false;
};

namespace {

// Qt's own buffer for each socket; the decoder bounds what is kept beyond.
constexpr qint64 kReadChunk = 64 * 1024;

// The effective user id the peer had when it connected, from the kernel.
std::optional<uid_t> PeerUid(qintptr descriptor) {
  if (descriptor < 0) return std::nullopt;
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

// Whether a program accepts connections at path. Without waiting: a copy
// busy with a long hand-off may have a full queue of new connections, and
// that still counts as an answer.
bool SomebodyAnswersAt(const std::string& path) {
  const LocalConnection probe = LocalConnection::Connect(path, false);
  return probe.IsOpen() || (probe.Error() != ECONNREFUSED && probe.Error() != ENOENT);
}

}  // namespace

InstanceServer::InstanceServer(std::string socketPath, IMessageBox& messages, Handlers handlers,
                               std::function<bool(uid_t)> peerAllowed, QObject* parent)
    : QObject(parent),
      socketPath_(std::move(socketPath)),
      messages_(messages),
      handlers_(std::move(handlers)),
      peerAllowed_(std::move(peerAllowed)),
      server_(std::make_unique<QLocalServer>()) {
  connect(server_.get(), &QLocalServer::newConnection, this, &InstanceServer::AcceptConnections);
}

InstanceServer::~InstanceServer() {
  // The sockets, those already dropped included, are the QLocalServer's
  // children and may signal while it destroys them.
  server_->disconnect(this);
  for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>()) socket->disconnect(this);
  server_.reset();
}

bool InstanceServer::IsListening() const { return server_->isListening(); }

bool InstanceServer::Listen() {
  if (server_->isListening()) return true;
  // Listening with access options puts the new socket in place of whatever
  // file is at the path, so a copy that still answers there must be found
  // first and left alone.
  if (SomebodyAnswersAt(socketPath_)) {
    error_ = "Another copy of the program listens at " + socketPath_;
    return false;
  }
  const QString path = QString::fromStdString(socketPath_);
  // Nobody answered: a file there was left by a copy that crashed.
  QLocalServer::removeServer(path);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (server_->listen(path)) return true;
  error_ = server_->errorString().toStdString();
  return false;
}

void InstanceServer::AcceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) Accept(socket);
}

void InstanceServer::Accept(QLocalSocket* socket) {
  auto connection = std::make_shared<Connection>();
  connection->socket = socket;
  connections_[socket] = connection;
  socket->setReadBufferSize(kReadChunk);
  connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Dropped(socket); });

  const std::optional<uid_t> uid = PeerUid(socket->socketDescriptor());
  const bool allowed = uid && (peerAllowed_ ? peerAllowed_(*uid) : *uid == ::geteuid());
  if (!allowed) {
    connection->refused = true;
    Enqueue({connection, true, {}});
    return;
  }
  connect(socket, &QLocalSocket::readyRead, this, [this, connection] { ReadFrom(connection); });
  ReadFrom(connection);
}

void InstanceServer::ReadFrom(const std::shared_ptr<Connection>& connection) {
  if (connection->refused) return;
  if (QLocalSocket* socket = connection->socket) {
    while (socket->bytesAvailable() > 0) {
      const QByteArray chunk = socket->read(kReadChunk);
      if (chunk.isEmpty()) break;
      connection->decoder.Append(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
    }
  }
  Decode(connection);
}

void InstanceServer::Decode(const std::shared_ptr<Connection>& connection) {
  if (connection->waiting || connection->refused) return;
  HandoffMessage message;
  switch (connection->decoder.Next(message)) {
    case HandoffFrameDecoder::Status::NeedMore:
      return;
    case HandoffFrameDecoder::Status::Message:
      connection->waiting = true;
      Enqueue({connection, false, std::move(message)});
      return;
    case HandoffFrameDecoder::Status::Malformed:
      connection->refused = true;
      Enqueue({connection, true, {}});
      return;
  }
}

void InstanceServer::Dropped(QLocalSocket* socket) {
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  const std::shared_ptr<Connection> connection = it->second;
  connections_.erase(it);
  // What arrived before the end is still handled; a message the sender did
  // not finish goes with the connection.
  ReadFrom(connection);
  socket->deleteLater();
}

void InstanceServer::Enqueue(Pending pending) {
  queue_.push_back(std::move(pending));
  // Handlers run from the event loop, never inside a socket's signal.
  if (pumping_ || pumpPosted_) return;
  pumpPosted_ = true;
  QMetaObject::invokeMethod(this, [this] { Pump(); }, Qt::QueuedConnection);
}

void InstanceServer::Pump() {
  pumpPosted_ = false;
  if (pumping_) return;
  pumping_ = true;
  while (!queue_.empty()) {
    Pending pending = std::move(queue_.front());
    queue_.pop_front();
    Handle(pending);
  }
  pumping_ = false;
}

void InstanceServer::Handle(Pending& pending) {
  Connection& connection = *pending.connection;
  if (pending.refusal) {
    Refuse(connection);
    return;
  }
  if (pending.message.kind == HandoffMessageKind::CopyData) {
    const int result = CopyData(pending.message.tag, pending.message.block);
    if (QLocalSocket* socket = connection.socket; socket && socket->state() == QLocalSocket::ConnectedState) {
      const std::string answer = EncodeHandoffAnswer(static_cast<std::uint32_t>(result));
      socket->write(answer.data(), static_cast<qint64>(answer.size()));
      socket->flush();
    }
  } else if (handlers_.onActivate) {
    try {
      handlers_.onActivate();
    } catch (const std::exception& e) {
      messages_.ShowMessage(e.what());
    }
  }
  connection.waiting = false;
  // Bytes that came while the handler ran may not have been announced again.
  ReadFrom(pending.connection);
}

int InstanceServer::CopyData(std::uint32_t tag, const std::string& block) {
  if (!handlers_.copyData) return 0;
  try {
    return handlers_.copyData(tag, block);
  } catch (const std::exception& e) {
    messages_.ShowMessage(e.what());
    return 0;
  }
}

void InstanceServer::Refuse(Connection& connection) {
  messages_.ShowMessage(HandoffReceiver::kInvalidData);
  if (QLocalSocket* socket = connection.socket; socket && socket->state() == QLocalSocket::ConnectedState) {
    const std::string answer = EncodeHandoffAnswer(0);
    socket->write(answer.data(), static_cast<qint64>(answer.size()));
    socket->disconnectFromServer();
  }
}

}  // namespace kaz
