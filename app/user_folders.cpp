#include "app/user_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace kaz {

UserFolders UserFolders::FromSystem() {
  return UserFolders{
      .home = QDir::homePath(),
      .documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
      .music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
  };
}

QString WithTrailingSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace kaz
