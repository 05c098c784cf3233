#pragma once
// DesktopNotifications: "Now playing" announcements through the desktop's
// notification service (org.freedesktop.Notifications), where the bus has
// one. Each announcement replaces the one before it, so a listening session
// leaves one notification, not a pile of them.
//
// Nothing here waits for the bus: whether the service runs is asked once
// (NameHasOwner) and then followed through the bus's owner changes; every
// call is asynchronous and its answer arrives as an event. At most one
// Notify is on its way: an announcement made meanwhile waits (only the
// newest), and goes out with the id of the answered one as replaces_id.
//
// When a Notify fails (an error answer, or none within kCallTimeout) the
// announcement is handed back once through failed(), and no further one is
// sent: Available() stays false until the service's name changes owner (the
// notification daemon restarted or was replaced), when it is tried afresh.
//
// Summary and body are sent as given, except that the body is escaped as
// markup for a service that reads markup in bodies ("body-markup" in its
// capabilities), so that a name with "&" or "<" shows as written.
//
// Thread rule: window thread only (the thread that created the object);
// QtDBus delivers the bus's answers and signals to that thread.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace kaz::ui {

class DesktopNotifications : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";
  static constexpr const char* kAppName = "KaZiderOD";
  // The installed icon's and launcher entry's name.
  static constexpr const char* kDesktopEntry = "io.github.kaziderod.KaZiderOD";
  static constexpr const char* kCategory = "x-kaziderod.now-playing";
  // How long a call may take before it counts as failed: a daemon that
  // hangs must not hold the announcements back for the bus's default 25 s.
  static constexpr int kCallTimeoutMilliseconds = 3000;

  // What is known of the service.
  enum class Service {
    kAsking,   // the bus has not answered yet
    kAbsent,   // no owner of the name (or no bus)
    kReady,    // it runs and takes announcements
    kRefused,  // a Notify to its present owner failed
  };
  Q_ENUM(Service)

  // Watches bus for the service. A bus that is not connected never has one.
  explicit DesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);
  // The same on the bus at busAddress (a bus other than the session's),
  // connected here and closed with this object.
  explicit DesktopNotifications(const QString& busAddress, QObject* parent = nullptr);
  ~DesktopNotifications() override;

  Service State() const { return state_; }
  // Whether Show sends announcements to the service.
  bool Available() const { return state_ == Service::kReady; }

  // Sends summary and body for milliseconds (the service may keep it
  // longer), replacing the announcement before. Returns false, sending
  // nothing, when the service is not Available(): the caller shows the
  // announcement its own way.
  bool Show(const QString& summary, const QString& body, int milliseconds);

  // The id of the notification on the screen as the service last
  // answered; 0 before the first answer and after the owner changed.
  quint32 LastId() const { return lastId_; }

 signals:
  // The newest announcement of a failed Notify, for the caller to show its
  // own way; raised once until the service's owner changes. message is the
  // bus's error text.
  void failed(const QString& summary, const QString& body, const QString& message);
  // State() changed.
  void stateChanged(kaz::ui::DesktopNotifications::Service state);

 private:
  struct Announcement {
    QString summary;
    QString body;
    int milliseconds = 0;
  };

  void OwnerChanged(const QString& owner);
  void AskCapabilities();
  void Send(const Announcement& announcement);
  void Answered(QDBusPendingCallWatcher* call, const Announcement& announcement, int generation);
  void SetState(Service state);

  QDBusConnection bus_;
  // The name of a connection made by this object, closed with it.
  QString ownConnection_;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  Service state_ = Service::kAsking;
  // Counts the owners seen; an answer meant for an earlier owner is
  // dropped.
  int generation_ = 0;
  bool bodyMarkup_ = false;
  quint32 lastId_ = 0;
  bool sending_ = false;
  std::optional<Announcement> waiting_;
};

}  // namespace kaz::ui
