/*
 * Finds the fallback folders through Qt and brings log file and folder settings into usable form.
 */
#include "app/user_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace kaz {

UserFolders UserFolders::FromSystem() {
  return UserFolders{
      .home = QDir::homePath(),
      .documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
      .music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
      .data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/KaZiderOD"),
  };
}

QString ResolveLogFile(const QString& logFileName, const QString& dataFolder) {
  if (logFileName.isEmpty() || dataFolder.isEmpty() || QDir::isAbsolutePath(logFileName)) return logFileName;
  // cleanPath also resolves dots: "logs/../a.txt" with "/data" gives "/data/a.txt".
  return QDir::cleanPath(QDir(dataFolder).filePath(logFileName));
}

QString WithTrailingSlash(QString folder) {
  // A second call changes nothing: "/music" becomes "/music/" and then stays so.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace kaz
