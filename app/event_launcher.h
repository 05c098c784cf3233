#pragma once
// Starts what an event asks for: a program or a web address.
#include <QString>
#include <memory>

#include "app/event_serve.h"

class QNetworkAccessManager;

namespace kaz {

class IActivitySink;
class IClock;

// Starts events without waiting for them.
//
// A command line is split into program and arguments by QProcess's quoting
// rules first; then the placeholders are replaced inside each argument (not
// in the program), and the program is started detached with no shell in
// between, so a placeholder value always reaches it as part of one argument
// and never as shell code. A hidden event's program gets its standard
// streams connected to the null device.
//
// A command that starts with "http://" or "https://" is a web address: every
// placeholder value is percent-encoded (UTF-8) before it goes in. Hidden: a
// GET request is sent in the background and its answer discarded. Otherwise
// the address is handed to the desktop's opener program (xdg-open).
//
// Failures (a program that cannot be started, a request that fails) become
// activity lines of kind Error naming the event.
//
// Ownership: sink and clock are borrowed and must outlive the launcher;
// pending requests are abandoned when it is destroyed. Thread rule: the
// thread of the Qt event loop (the window thread); requests complete there.
class EventLauncher final : public IEventStarter {
 public:
  // opener: the program that shows a web address to the user.
  EventLauncher(IActivitySink& activity, const IClock& clock, QString opener = QStringLiteral("xdg-open"));
  EventLauncher(const EventLauncher&) = delete;
  EventLauncher& operator=(const EventLauncher&) = delete;
  ~EventLauncher() override;

  void Start(const NamedEvent& event, const PlaceholderList& placeholders) override;

  // The command with its placeholders replaced as for a web address: each
  // value percent-encoded. Exposed for tests and the dialog's preview.
  static QString WebAddress(const std::string& command, const PlaceholderList& placeholders);
  // True for commands that start with "http://" or "https://" (any case,
  // leading blanks ignored).
  static bool IsWebAddress(const std::string& command);

  // Background requests sent and not yet answered (a front end that ends
  // waits for them a little).
  int PendingRequests() const { return pendingRequests_; }

 private:
  void StartProgram(const NamedEvent& event, const PlaceholderList& placeholders);
  void StartWebAddress(const NamedEvent& event, const PlaceholderList& placeholders);
  void ReportFailure(const NamedEvent& event, const QString& what);

  IActivitySink& activity_;
  const IClock& clock_;
  QString opener_;
  std::unique_ptr<QNetworkAccessManager> network_;
  int pendingRequests_ = 0;
};

}  // namespace kaz
