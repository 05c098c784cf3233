/*
 * Turns a program path into a desktop entry file, and reads, writes or deletes that file to switch
 * starting at login on or off. SetEnabled asks Enabled, which parses the file, and then calls
 * Install or Remove. Install gets its text from Content, whose Exec value passes through
 * QuoteArgument and then EscapeString. No on/off state is held in memory, so an edit made by
 * another tool counts at the next call.
 */
#include "app/autostart_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <utility>

namespace kaz {
namespace {

// Characters after which the format wants an Exec argument in double quotes.
constexpr QStringView kReserved = u" \t\n\"'\\><~|&;$*?#()`";

// One Exec argument: as it is when nothing in it is reserved, else in double
// quotes with '"', '`', '$' and '\' escaped by a backslash. A '%' would start
// a field code, so it is doubled either way.
QString QuoteArgument(const QString& argument) {
  // An empty argument needs the quotes too, or it would vanish from the command line.
  bool reserved = argument.isEmpty();
  for (const QChar c : argument) reserved = reserved || kReserved.contains(c);
  QString quoted;
  if (reserved) quoted += QLatin1Char('"');
  for (const QChar c : argument) {
    // With the second pass in EscapeString, /opt/a$b becomes "/opt/a\$b" here and "/opt/a\\$b" in
    // the file.
    if (reserved && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) quoted += QLatin1Char('\\');
    quoted += c;
    if (c == u'%') quoted += QLatin1Char('%');
  }
  if (reserved) quoted += QLatin1Char('"');
  return quoted;
}

// The format's string escapes, applied to the whole value after the quoting.
QString EscapeString(const QString& value) {
  QString escaped;
  for (const QChar c : value) {
    if (c == u'\\') {
      escaped += QStringLiteral("\\\\");
    } else if (c == u'\n') {
      escaped += QStringLiteral("\\n");
    } else if (c == u'\t') {
      escaped += QStringLiteral("\\t");
    } else if (c == u'\r') {
      escaped += QStringLiteral("\\r");
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// `what` is a past participle that completes the sentence, such as "written" or "removed".
std::string Failure(const QString& file, const char* what, const QString& reason) {
  return "The autostart entry \"" + file.toStdString() + "\" could not be " + what + ": " + reason.toStdString();
}

}  // namespace

AutostartEntry::AutostartEntry(QString file, QString program) : file_(std::move(file)), program_(std::move(program)) {}

// The application object must exist before this call, since Qt derives the executable's path from
// it.
AutostartEntry AutostartEntry::ForRunningProgram() {
  return AutostartEntry(UserFile(), ProgramCommand(QCoreApplication::applicationFilePath()));
}

QString AutostartEntry::UserFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
         QLatin1StringView(kFileName);
}

QString AutostartEntry::ProgramCommand(const QString& executable) {
  const QString path = QDir::cleanPath(executable);
  const QString name = QLatin1StringView(kProgramName);
  // The whole path must match: /usr/bin/kaziderod gives the bare name, /usr/bin/kaziderod2 stays a
  // path.
  for (const QString& bin : {QStringLiteral("/usr/bin/"), QStringLiteral("/usr/local/bin/")}) {
    if (path == bin + name) return name;
  }
  return path;
}

QString AutostartEntry::ExecValue(const QString& program) {
  // The option is added outside the quotes so that it stays a separate argument. Escaping comes
  // last because a reader undoes it first.
  return EscapeString(QuoteArgument(program) + QStringLiteral(" --minimized"));
}

QByteArray AutostartEntry::Content(const QString& program) {
  // One arg call with all three values fills the markers in a single pass, so a "%1" inside a
  // value is not replaced again.
  const QString text = QStringLiteral(
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=KaZiderOD\n"
                           "Comment=%1\n"
                           "Exec=%2\n"
                           "Icon=%3\n"
                           "X-GNOME-Autostart-enabled=true\n")
                           .arg(QLatin1StringView(kComment), ExecValue(program), QLatin1StringView(kIcon));
  return text.toUtf8();
}

bool AutostartEntry::Enabled() const {
  QFile file(file_);
  // A missing or unreadable file counts as off.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  // A file without the group is no entry the desktop starts anything from.
  bool hasEntry = false;
  bool inEntry = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Any other group header ends the entry, so a Hidden key in a later group has no effect.
      inEntry = line == QLatin1String("[Desktop Entry]");
      hasEntry = hasEntry || inEntry;
      continue;
    }
    if (!inEntry) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (key == QLatin1String("Hidden") && value == QLatin1String("true")) return false;
    if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")) return false;
  }
  return hasEntry;
}

void AutostartEntry::Install() const {
  const QString folder = QFileInfo(file_).absolutePath();
  if (!QDir().mkpath(folder)) {
    throw AutostartError(Failure(file_, "written", QStringLiteral("the folder \"%1\" could not be created").arg(folder)));
  }
  // The text goes to a temporary file that replaces the old one at commit; a throw before that
  // leaves the old entry intact.
  QSaveFile file(file_);
  if (!file.open(QIODevice::WriteOnly)) throw AutostartError(Failure(file_, "written", file.errorString()));
  const QByteArray content = Content(program_);
  if (file.write(content) != content.size() || !file.commit()) {
    throw AutostartError(Failure(file_, "written", file.errorString()));
  }
}

void AutostartEntry::Remove() const {
  const QFileInfo info(file_);
  // exists() follows links, so a dangling link needs the second test to be removed.
  if (!info.exists() && !info.isSymLink()) return;
  QFile file(file_);
  if (!file.remove()) throw AutostartError(Failure(file_, "removed", file.errorString()));
}

void AutostartEntry::SetEnabled(bool on) const {
  if (on) {
    // An entry holding Hidden=true reads as off and is replaced whole, which drops that key.
    if (!Enabled()) Install();
  } else {
    Remove();
  }
}

}  // namespace kaz
