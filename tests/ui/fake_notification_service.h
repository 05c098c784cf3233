#pragma once
// A message bus of the test's own and a stand-in for the desktop's
// notification service on it.
//
// PrivateBus runs a dbus-daemon with a configuration of its own: it starts
// no services on demand, so only the test's objects answer, whatever the
// machine has installed, and the user's session bus is never touched.
//
// FakeNotificationService owns the name org.freedesktop.Notifications on
// such a bus through a connection of its own, records every Notify as it
// arrived (the raw message, so the argument types are checked too) and
// answers as the test sets it: with fresh ids, with an error, or not at all.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>
#include <vector>

namespace kaz::test {

class PrivateBus {
 public:
  PrivateBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
      error_ = QStringLiteral("dbus-daemon is not installed");
      return;
    }
    QFile config(dir_.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
      error_ = QStringLiteral("cannot write the bus configuration");
      return;
    }
    // No <servicedir>: nothing is started on demand.
    const QString text = QStringLiteral(
                             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path=%1</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n")
                             .arg(dir_.filePath(QStringLiteral("bus")));
    config.write(text.toUtf8());
    config.close();
    daemon_.setProgram(program);
    daemon_.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address")});
    daemon_.start();
    if (!daemon_.waitForStarted(5000)) {
      error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
      return;
    }
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) error_ = QStringLiteral("dbus-daemon told no address: ") + daemon_.readAllStandardError();
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the bus could not be started (Error() says why).
  const QString& Address() const { return address_; }
  const QString& Error() const { return error_; }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
  QString error_;
};

// One Notify as the service received it.
struct NotifyCall {
  QString signature;
  QString appName;
  quint32 replacesId = 0;
  QString appIcon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  qint32 timeout = 0;
};

class FakeNotificationService : public QDBusVirtualObject {
 public:
  enum class Answer { kIds, kError, kNone };

  static constexpr const char* kName = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kRefusal = "the test refuses";

  explicit FakeNotificationService(const QString& address)
      : bus_(QDBusConnection::connectToBus(address, QStringLiteral("fake-notification-service"))) {
    bus_.registerVirtualObject(QString::fromLatin1(kPath), this);
  }
  ~FakeNotificationService() override {
    bus_.unregisterObject(QString::fromLatin1(kPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-service"));
  }

  // Takes and gives up the service's name (the test is allowed to wait on
  // the bus: it plays the desktop).
  bool Start() { return bus_.registerService(QString::fromLatin1(kName)); }
  void Stop() { bus_.unregisterService(QString::fromLatin1(kName)); }

  std::vector<NotifyCall> calls;
  // Notify calls that were handled off the thread of the test.
  int foreignThreadCalls = 0;
  QStringList capabilities{QStringLiteral("body"), QStringLiteral("persistence")};
  Answer answer = Answer::kIds;
  // The ids handed out: one new id each call, replaced or not, so that a
  // caller that guesses instead of keeping the answer is caught.
  quint32 nextId = 100;

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String(kName)) return false;
    if (message.member() == QLatin1String("GetCapabilities")) {
      connection.send(message.createReply(QVariant::fromValue(capabilities)));
      return true;
    }
    if (message.member() != QLatin1String("Notify")) return false;
    if (QThread::currentThread() != thread()) ++foreignThreadCalls;
    NotifyCall call;
    call.signature = message.signature();
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() == 8) {
      call.appName = arguments[0].toString();
      call.replacesId = arguments[1].toUInt();
      call.appIcon = arguments[2].toString();
      call.summary = arguments[3].toString();
      call.body = arguments[4].toString();
      call.actions = arguments[5].toStringList();
      call.hints = qdbus_cast<QVariantMap>(arguments[6]);
      call.timeout = arguments[7].toInt();
    }
    calls.push_back(call);
    if (answer == Answer::kIds)
      connection.send(message.createReply(QVariant::fromValue(nextId++)));
    else if (answer == Answer::kError)
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                               QString::fromLatin1(kRefusal)));
    return true;
  }

 private:
  QDBusConnection bus_;
};

}  // namespace kaz::test
