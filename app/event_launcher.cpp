/*
 * Starts an event's command as a detached program or as a web address, and reports failures as
 * activity lines. The program path splits the command before it fills in the placeholders; the web
 * path fills in encoded values, then calls the opener or sends a GET. Such a request completes
 * later on the Qt event loop, and pendingRequests_ counts it until then.
 */
#include "app/event_launcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "common/activity_sink.h"
#include "common/clock.h"
#include "history/replace.h"

namespace kaz {

EventLauncher::EventLauncher(IActivitySink& activity, const IClock& clock, QString opener)
    : activity_(activity), clock_(clock), opener_(std::move(opener)), network_(std::make_unique<QNetworkAccessManager>()) {}

EventLauncher::~EventLauncher() = default;

bool EventLauncher::IsWebAddress(const std::string& command) {
  const QString text = QString::fromStdString(command).trimmed();
  return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString EventLauncher::WebAddress(const std::string& command, const PlaceholderList& placeholders) {
  PlaceholderList encoded;
  encoded.reserve(placeholders.size());
  for (const auto& [placeholder, value] : placeholders) {
    // A value "A&B c" becomes "A%26B%20c", so it cannot add a query parameter of its own.
    encoded.emplace_back(placeholder, QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString());
  }
  return QString::fromStdString(Replace(command, encoded)).trimmed();
}

void EventLauncher::Start(const NamedEvent& event, const PlaceholderList& placeholders) {
  // Decided on the command before replacement, so a placeholder's value cannot turn a program into
  // a web address.
  if (IsWebAddress(event.Data.Command)) {
    StartWebAddress(event, placeholders);
  } else {
    StartProgram(event, placeholders);
  }
}

void EventLauncher::StartProgram(const NamedEvent& event, const PlaceholderList& placeholders) {
  // With the title A B, the command say "%title" yields the program say and the single argument A
  // B.
  QStringList arguments = QProcess::splitCommand(QString::fromStdString(event.Data.Command));
  if (arguments.isEmpty()) {
    ReportFailure(event, QStringLiteral("the command is empty"));
    return;
  }
  // takeFirst needs a list that is not empty, which the check above ensures.
  const QString program = arguments.takeFirst();
  // Each argument is substituted on its own after splitting, so quotes or
  // blanks inside a value cannot change where arguments begin and end.
  for (QString& argument : arguments) {
    argument = QString::fromStdString(Replace(argument.toStdString(), placeholders));
  }
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  // Otherwise the detached program inherits this process's standard streams.
  if (event.Data.Hidden) {
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
  }
  // Success means only that the program started; its exit code is not seen here.
  if (!process.startDetached()) {
    ReportFailure(event, QStringLiteral("cannot start \"%1\"").arg(program));
  }
}

void EventLauncher::StartWebAddress(const NamedEvent& event, const PlaceholderList& placeholders) {
  const QString address = WebAddress(event.Data.Command, placeholders);
  const QUrl url(address);
  if (!url.isValid()) {
    ReportFailure(event, QStringLiteral("invalid web address \"%1\"").arg(address));
    return;
  }
  if (!event.Data.Hidden) {
    if (!QProcess::startDetached(opener_, {url.toString(QUrl::FullyEncoded)})) {
      ReportFailure(event, QStringLiteral("cannot start \"%1\"").arg(opener_));
    }
    return;
  }
  QNetworkReply* reply = network_->get(QNetworkRequest(url));  // owned by network_ until deleteLater
  // Copied because the caller's event may be gone when the reply finishes.
  const std::string name = event.Name;
  ++pendingRequests_;
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, name] {
    // Counted down before the error check, so failed requests leave the count too.
    --pendingRequests_;
    if (reply->error() != QNetworkReply::NoError) {
      ReportFailure(NamedEvent{name, {}}, reply->errorString());
    }
    // The reply is still emitting its signal here, so it must not be deleted directly.
    reply->deleteLater();
  });
}

void EventLauncher::ReportFailure(const NamedEvent& event, const QString& what) {
  activity_.PostActivity("Event \"" + event.Name + "\": " + what.toStdString(), ActivityKind::Error, clock_.Now());
}

}  // namespace kaz
