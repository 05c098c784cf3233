/*
 * Picks the first link target that can be opened: the configured address is tested before the
 * fallback files.
 */
#include "app/documentation_address.h"

#include <QDir>
#include <QFileInfo>

namespace kaz {

QUrl DocumentationAddress(const QString& configured, const QStringList& fallbackFiles) {
  const QUrl address = QUrl::fromUserInput(configured);
  // An address that is no local file is returned untested; a folder fails isFile and moves on to
  // the fallbacks.
  if (!address.isLocalFile() || QFileInfo(address.toLocalFile()).isFile()) return address;
  for (const QString& file : fallbackFiles) {
    if (QFileInfo(file).isFile()) return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
  }
  return address;
}

QStringList ReadmeFilesNear(const QString& programFolder, const QString& sourceFolder) {
  const QDir program(programFolder);
  QStringList files = {
      program.filePath(QStringLiteral("../share/doc/KaZiderOD/README.md")),
      program.filePath(QStringLiteral("../share/doc/kaziderod/README.md")),
      program.filePath(QStringLiteral("README.md")),
  };
  if (!sourceFolder.isEmpty()) files << QDir(sourceFolder).filePath(QStringLiteral("README.md"));
  // Folds the ".." as text only: /opt/k/bin/../share becomes /opt/k/share.
  for (QString& file : files) file = QDir::cleanPath(file);
  return files;
}

}  // namespace kaz
