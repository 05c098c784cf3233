#include "ui/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>
#include <utility>

namespace kaz::ui {

namespace {

QDBusMessage BusCall(const char* method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

QDBusMessage ServiceCall(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(DesktopNotifications::kService),
                                        QString::fromLatin1(DesktopNotifications::kPath),
                                        QString::fromLatin1(DesktopNotifications::kInterface), QString::fromLatin1(method));
}

// One name per object: two on the same address must not close each
// other's connection.
QString ConnectionName(const DesktopNotifications* self) {
  return QStringLiteral("kaziderod-notifications-%1").arg(reinterpret_cast<quintptr>(self));
}

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) {
    state_ = Service::kAbsent;
    return;
  }
  // The watch first, then the question: the bus daemon sends its answer and
  // the owner changes in the order they happen, and an owner change seen
  // before the answer makes the answer stale (see the generation check).
  watcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kService), bus_,
                                                   QDBusServiceWatcher::WatchForOwnerChange);
  connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) { OwnerChanged(owner); });
  QDBusMessage ask = BusCall("NameHasOwner");
  ask << QString::fromLatin1(kService);
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kCallTimeoutMilliseconds), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
    answer->deleteLater();
    if (generation_ != 0) return;
    const QDBusPendingReply<bool> hasOwner = *answer;
    // A bus that cannot say counts as one without the service.
    OwnerChanged(!hasOwner.isError() && hasOwner.value() ? QString::fromLatin1(kService) : QString());
  });
}

DesktopNotifications::DesktopNotifications(const QString& busAddress, QObject* parent)
    : DesktopNotifications(QDBusConnection::connectToBus(busAddress, ConnectionName(this)), parent) {
  ownConnection_ = ConnectionName(this);
}

DesktopNotifications::~DesktopNotifications() {
  watcher_.reset();
  if (!ownConnection_.isEmpty()) QDBusConnection::disconnectFromBus(ownConnection_);
}

void DesktopNotifications::OwnerChanged(const QString& owner) {
  ++generation_;
  // The ids, the capabilities and the refusal were the old owner's.
  lastId_ = 0;
  bodyMarkup_ = false;
  sending_ = false;
  waiting_.reset();
  if (owner.isEmpty()) {
    SetState(Service::kAbsent);
    return;
  }
  SetState(Service::kAsking);
  AskCapabilities();
}

void DesktopNotifications::AskCapabilities() {
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(ServiceCall("GetCapabilities"), kCallTimeoutMilliseconds), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation = generation_](QDBusPendingCallWatcher* answer) {
    answer->deleteLater();
    if (generation != generation_) return;
    const QDBusPendingReply<QStringList> capabilities = *answer;
    // Without an answer the body goes as plain text; the first Notify tells
    // whether the service works at all.
    bodyMarkup_ = !capabilities.isError() && capabilities.value().contains(QStringLiteral("body-markup"));
    SetState(Service::kReady);
  });
}

bool DesktopNotifications::Show(const QString& summary, const QString& body, int milliseconds) {
  if (!Available()) return false;
  Announcement announcement{summary, body, milliseconds};
  // Sent before the answer to the one on its way, it could not name that one
  // to replace and would pile up beside it.
  if (sending_)
    waiting_ = std::move(announcement);
  else
    Send(announcement);
  return true;
}

void DesktopNotifications::Send(const Announcement& announcement) {
  sending_ = true;
  QDBusMessage notify = ServiceCall("Notify");
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry)},
                          {QStringLiteral("category"), QString::fromLatin1(kCategory)}};
  notify << QString::fromLatin1(kAppName) << lastId_ << QString::fromLatin1(kDesktopEntry) << announcement.summary
         << (bodyMarkup_ ? announcement.body.toHtmlEscaped() : announcement.body) << QStringList() << hints
         << announcement.milliseconds;
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(notify, kCallTimeoutMilliseconds), this);
  connect(call, &QDBusPendingCallWatcher::finished, this,
          [this, announcement, generation = generation_](QDBusPendingCallWatcher* answer) {
            Answered(answer, announcement, generation);
          });
}

void DesktopNotifications::Answered(QDBusPendingCallWatcher* call, const Announcement& announcement, int generation) {
  call->deleteLater();
  if (generation != generation_) return;
  sending_ = false;
  const QDBusPendingReply<quint32> reply = *call;
  if (reply.isError()) {
    // One announcement goes back, the newest; the rest of the songs go the
    // caller's way without asking this service again until it is replaced.
    const Announcement shown = waiting_.value_or(announcement);
    waiting_.reset();
    lastId_ = 0;
    SetState(Service::kRefused);
    emit failed(shown.summary, shown.body, reply.error().message());
    return;
  }
  lastId_ = reply.value();
  if (waiting_) {
    const Announcement next = std::move(*waiting_);
    waiting_.reset();
    Send(next);
  }
}

void DesktopNotifications::SetState(Service state) {
  if (state == state_) return;
  state_ = state;
  emit stateChanged(state_);
}

}  // namespace kaz::ui
