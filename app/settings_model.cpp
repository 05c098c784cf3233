/*
 * Turns the settings into the value copies that the engine, the song history and the finder of
 * recurring clips work from, and into file paths. Each copy is a snapshot, so a later change takes
 * effect only once a new copy is made and handed over. The conversions leave the model unchanged,
 * but the history's can create a folder on disk.
 */
#include "app/settings_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/user_folders.h"
#include "create/clip_name.h"

namespace kaz {

std::filesystem::path LocalPath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

SettingsModel::SettingsModel(const QString& homeFolder)
    : fingerprintFolder(WithTrailingSlash(homeFolder) + QStringLiteral("My Fingerprints/")),
      batchFolder(WithTrailingSlash(homeFolder)) {}

DiscoverySettings SettingsModel::TolvaneSettings() const {
  DiscoverySettings discovery;
  // Positions are checked when read; a field set out of range by code falls
  // back to the list's first entry.
  auto entry = [](const auto& list, int position) {
    // The sign is tested before the cast, which would turn -1 into a huge index; the list must not
    // be empty.
    return position >= 0 && position < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(position)] : list[0];
  };
  discovery.shortestSeconds = entry(kTolvaneShortestSeconds, tolvaneShortest);
  discovery.longestSeconds = entry(kTolvaneLongestSeconds, tolvaneLongest);
  discovery.scheduleEnabled = tolvaneScheduled;
  for (int hour = 0; hour < 24; ++hour) {
    // Only '0' switches an hour off, and hours past the string's end stay on: "001" blocks hours 0
    // and 1 and leaves 2 to 23 allowed.
    discovery.hours[static_cast<std::size_t>(hour)] = hour >= tolvaneHours.size() || tolvaneHours[hour] != QLatin1Char('0');
  }
  return discovery;
}

EngineSettings SettingsModel::EngineCopies() const {
  return EngineSettings{
      .balloon = balloon,
      .highIntegrity = highIntegrity,
      .deepSearch = deepSearch,
      .keepLongest = duplicateKeep == DuplicateKeep::Longest,
      .speedTolerant = speedTolerant,
  };
}

QString SettingsModel::LogFilePath() const { return ResolveLogFile(logFileName, dataFolder); }

LogSettings SettingsModel::HistoryCopies() const {
  const QString logFile = LogFilePath();
  // An absolute name's folder is left alone, so it must exist already.
  if (logging && !logFileName.isEmpty() && QDir::isRelativePath(logFileName)) {
    // A failure here shows at the first entry, as the log file's error.
    QDir().mkpath(QFileInfo(logFile).absolutePath());
  }
  return LogSettings{
      .logging = logging,
      .logFile = logFile.toStdString(),
      .logFormat = logFormat.toStdString(),
      .idleTimeout = idleTimeout,
  };
}

// Names that clean to the same text share one file.
std::filesystem::path SettingsModel::FingerprintFileOf(const std::string& clipName) const {
  return FingerprintFolderPath() / (CleanFileName(clipName) + ".kaf");
}

}  // namespace kaz
