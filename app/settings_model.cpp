#include "app/settings_model.h"

#include <QFile>

#include "app/user_folders.h"
#include "create/clip_name.h"

namespace kaz {

std::filesystem::path LocalPath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

SettingsModel::SettingsModel(const QString& homeFolder)
    : fingerprintFolder(WithTrailingSlash(homeFolder) + QStringLiteral("My Fingerprints/")),
      batchFolder(WithTrailingSlash(homeFolder)) {}

EngineSettings SettingsModel::EngineCopies() const {
  return EngineSettings{
      .balloon = balloon,
      .highIntegrity = highIntegrity,
      .deepSearch = deepSearch,
      .keepLongest = duplicateKeep == DuplicateKeep::Longest,
      .speedTolerant = speedTolerant,
  };
}

LogSettings SettingsModel::HistoryCopies() const {
  return LogSettings{
      .logging = logging,
      .logFile = logFileName.toStdString(),
      .logFormat = logFormat.toStdString(),
      .idleTimeout = idleTimeout,
  };
}

std::filesystem::path SettingsModel::FingerprintFileOf(const std::string& clipName) const {
  return FingerprintFolderPath() / (CleanFileName(clipName) + ".kaf");
}

}  // namespace kaz
