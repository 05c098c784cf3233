#include "app/settings_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <optional>

#include "app/convert_error.h"
#include "common/message_box.h"
#include "app/settings_host.h"

namespace kaz {
namespace {

// Value names in the settings file.
constexpr char kFpFolder[] = "FpFolder";
constexpr char kBatFolder[] = "BatFolder";
constexpr char kDeepSearch[] = "DeepSearch";
constexpr char kSpeedTolerant[] = "SpeedTolerant";
constexpr char kAnnounce[] = "Announce";
constexpr char kTolvane[] = "Tolvane";
constexpr char kTolvaneScheduled[] = "TolvaneScheduled";
constexpr char kTolvaneShortest[] = "TolvaneShortest";
constexpr char kTolvaneLongest[] = "TolvaneLongest";
constexpr char kTolvaneHours[] = "TolvaneHours";
constexpr char kLoadAtStart[] = "LoadAtStart";
constexpr char kListenAtStart[] = "ListenAtStart";
constexpr char kSystray[] = "Systray";
constexpr char kBalloon[] = "Balloon";
constexpr char kPriority[] = "Priority";
constexpr char kDuplicateKeep[] = "DuplicateKeep";
constexpr char kHighquality[] = "Highquality";
constexpr char kEventsEnabled[] = "EventsEnabled";
constexpr char kLogging[] = "Logging";
constexpr char kLogfile[] = "Logfile";
constexpr char kLogFormat[] = "LogFormat";
constexpr char kCompatibility[] = "Compatibility";
constexpr char kIdleTimeout[] = "IdleTimeout";
// Per-channel values carry the channel number as a suffix; only channel 0 exists.
constexpr char kChannelDevice[] = "ChannelDevice";
constexpr char kChannelCap[] = "ChannelCap";
constexpr char kChannelMode[] = "ChannelMode";
constexpr int kChannel = 0;

QString ChannelValueName(const char* name) {
  return QLatin1StringView(name) + QString::number(kChannel);
}

// The list position of a drop-down list's selection, -1 for no selection.
template <typename Entry>
int ListPosition(std::optional<Entry> selection) {
  return selection ? static_cast<int>(*selection) : -1;
}

// The entry at a list position read from the file; no selection when the
// position is outside the list, as a list control does with such an index.
template <typename Entry>
std::optional<Entry> ListEntry(qint64 position, Entry last) {
  if (position < 0 || position > static_cast<qint64>(last)) return std::nullopt;
  return static_cast<Entry>(position);
}

// A stored integer; nothing when the value is missing or is not an integer
// (a hand-edited file), so that the field keeps its current state.
std::optional<int> ReadInteger(const QSettings& store, QAnyStringView name) {
  const QVariant value = store.value(name);
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  const int number = value.toString().toInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}

// Truth values are stored as integers: any value but 0 is true.
void ReadTruth(const QSettings& store, QAnyStringView name, bool& field) {
  if (const auto number = ReadInteger(store, name)) field = *number != 0;
}

void ReadText(const QSettings& store, QAnyStringView name, QString& field) {
  const QVariant value = store.value(name);
  if (!value.isValid()) return;
  // An unquoted text with commas, typed into the file by hand, reads back as
  // a list; the commas were part of the text.
  if (value.typeId() == QMetaType::QStringList) {
    field = value.toStringList().join(QLatin1Char(','));
  } else if (value.canConvert<QString>()) {
    field = value.toString();
  }
}

// A list position read from the file; kept as it was when outside the list.
void ReadPosition(const QSettings& store, QAnyStringView name, std::size_t entries, int& field) {
  const auto position = ReadInteger(store, name);
  if (position && *position >= 0 && static_cast<std::size_t>(*position) < entries) field = *position;
}

// The hour schedule: exactly 24 characters "0" or "1", or it stays as it was.
void ReadHours(const QSettings& store, QAnyStringView name, QString& field) {
  QString text;
  ReadText(store, name, text);
  if (text.size() != 24) return;
  for (const QChar c : text) {
    if (c != QLatin1Char('0') && c != QLatin1Char('1')) return;
  }
  field = text;
}

}  // namespace

SettingsStore::SettingsStore(QString storeFile, UserFolders folders, ISettingsHost& host,
                             IMessageBox& messages)
    : storeFile_(std::move(storeFile)),
      folders_(std::move(folders)),
      host_(host),
      messages_(messages),
      model_(folders_.home) {
  model_.dataFolder = folders_.data;
}

QString SettingsStore::UserStoreFile() {
  // The file QSettings uses for the user scope of organisation and
  // application "KaZiderOD", found from the environment on every call
  // (QSettings fixes its folder at first use in the process).
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/KaZiderOD/KaZiderOD.conf");
}

bool SettingsStore::ReadSettings() {
  const bool existed = QFileInfo(storeFile_).isFile();
  if (existed) {
    const QSettings store(storeFile_, QSettings::IniFormat);
    ReadValues(store);
  } else if (preparesFolder_) {
    // The first start keeps every design value, but the fingerprint folder is
    // made ready now: the first file a user opens or drops goes there.
    PrepareFingerprintFolder();
  }
  host_.RefreshEngineCopies(model_.EngineCopies());
  return existed;
}

void SettingsStore::ReadValues(const QSettings& store) {
  SettingsModel& m = model_;

  // Without a stored folder the fingerprints go below the documents folder;
  // without that the field keeps its design value.
  if (store.contains(kFpFolder)) {
    ReadText(store, kFpFolder, m.fingerprintFolder);
  } else if (!folders_.documents.isEmpty()) {
    m.fingerprintFolder = WithTrailingSlash(folders_.documents) + QStringLiteral("My Fingerprints/");
  }
  m.fingerprintFolder = WithTrailingSlash(m.fingerprintFolder);
  if (preparesFolder_) PrepareFingerprintFolder();

  if (store.contains(kBatFolder)) {
    ReadText(store, kBatFolder, m.batchFolder);
  } else if (!folders_.music.isEmpty()) {
    m.batchFolder = folders_.music;
  }
  m.batchFolder = WithTrailingSlash(m.batchFolder);

  if (const auto position = ReadInteger(store, kDuplicateKeep)) {
    m.duplicateKeep = ListEntry(*position, SettingsModel::DuplicateKeep::Longest);
  }
  ReadTruth(store, kDeepSearch, m.deepSearch);
  ReadTruth(store, kSpeedTolerant, m.speedTolerant);
  ReadTruth(store, kAnnounce, m.announce);
  ReadTruth(store, kSystray, m.systray);
  ReadTruth(store, kBalloon, m.balloon);
  // Stored as the list position minus 1: low -1, medium 0, high 1.
  if (const auto value = ReadInteger(store, kPriority)) {
    m.priority = ListEntry(qint64{*value} + 1, SettingsModel::Priority::High);
  }
  ReadTruth(store, kCompatibility, m.compatibility);
  if (m.compatibility != host_.CompatibilityMode()) host_.RunCompatibilitySwitch(m.compatibility);

  ReadText(store, ChannelValueName(kChannelDevice), m.channelDevice);
  ReadText(store, ChannelValueName(kChannelCap), m.channelName);
  if (const auto mode = ReadInteger(store, ChannelValueName(kChannelMode))) {
    // An unknown mode is ignored rather than handed to the channel.
    if (const auto known = ListEntry(*mode, SettingsModel::ChannelMode::RightHalf)) {
      m.channelMode = *known;
    }
  }

  ReadTruth(store, kEventsEnabled, m.eventsEnabled);
  if (const auto seconds = ReadInteger(store, kIdleTimeout)) {
    m.idleTimeoutText = QString::number(*seconds);
    m.idleTimeout = *seconds;
  }
  ReadTruth(store, kHighquality, m.highIntegrity);
  ReadText(store, kLogfile, m.logFileName);
  ReadText(store, kLogFormat, m.logFormat);
  m.logFileText = m.logFileName;
  ReadTruth(store, kLogging, m.logging);

  ReadTruth(store, kTolvane, m.tolvane);
  ReadTruth(store, kTolvaneScheduled, m.tolvaneScheduled);
  ReadPosition(store, kTolvaneShortest, SettingsModel::kTolvaneShortestSeconds.size(), m.tolvaneShortest);
  ReadPosition(store, kTolvaneLongest, SettingsModel::kTolvaneLongestSeconds.size(), m.tolvaneLongest);
  ReadHours(store, kTolvaneHours, m.tolvaneHours);

  ReadTruth(store, kLoadAtStart, m.loadAtStart);
  ReadTruth(store, kListenAtStart, m.listenAtStart);
}

void SettingsStore::PrepareFingerprintFolder() {
  const QString& folder = model_.fingerprintFolder;
  if (QFileInfo(folder).isDir()) {
    // Any fingerprint file counts, hidden or not, in whatever case its
    // extension is written.
    QDirIterator files(folder, {QStringLiteral("*.kaf")}, QDir::Files | QDir::Hidden | QDir::System);
    if (!files.hasNext()) host_.StartFirstStepsTip();
    return;
  }
  host_.StartFirstStepsTip();
  // One level only: a missing parent means the folder setting is wrong, and
  // creating a whole chain of folders would hide that.
  if (!QDir().mkdir(folder)) messages_.ShowMessage("Directory could not be created.");
}

bool SettingsStore::WriteSettings() {
  QSettings store(storeFile_, QSettings::IniFormat);
  // Creates the file's folder when missing; fails when neither the file nor
  // a new file in its place can be opened for writing.
  if (!store.isWritable()) return false;

  SettingsModel& m = model_;
  Write(store, kFpFolder, m.fingerprintFolder);
  Write(store, kBatFolder, m.batchFolder);
  Write(store, kDeepSearch, int{m.deepSearch});
  Write(store, kAnnounce, int{m.announce});
  Write(store, kSystray, int{m.systray});
  Write(store, kBalloon, int{m.balloon});
  Write(store, kPriority, ListPosition(m.priority) - 1);
  Write(store, kDuplicateKeep, ListPosition(m.duplicateKeep));
  Write(store, kHighquality, int{m.highIntegrity});
  Write(store, kEventsEnabled, int{m.eventsEnabled});
  Write(store, kLogging, int{m.logging});
  m.logFileName = m.logFileText;
  Write(store, kLogfile, m.logFileName);
  Write(store, kLogFormat, m.logFormat);
  Write(store, kCompatibility, int{m.compatibility});
  if (m.compatibility != host_.CompatibilityMode()) host_.RunCompatibilitySwitch(m.compatibility);
  Write(store, ChannelValueName(kChannelDevice), m.channelDevice);
  Write(store, ChannelValueName(kChannelCap), m.channelName);
  Write(store, ChannelValueName(kChannelMode), static_cast<int>(m.channelMode));
  Write(store, kSpeedTolerant, int{m.speedTolerant});
  Write(store, kTolvane, int{m.tolvane});
  Write(store, kTolvaneScheduled, int{m.tolvaneScheduled});
  Write(store, kTolvaneShortest, m.tolvaneShortest);
  Write(store, kTolvaneLongest, m.tolvaneLongest);
  Write(store, kTolvaneHours, m.tolvaneHours);
  Write(store, kLoadAtStart, int{m.loadAtStart});
  Write(store, kListenAtStart, int{m.listenAtStart});

  if (m.idleTimeoutText.isEmpty()) m.idleTimeoutText = QStringLiteral("0");
  bool ok = false;
  const int seconds = m.idleTimeoutText.toInt(&ok);
  if (!ok) {
    // What was written so far stays written, as with every other failure
    // after the file was opened.
    store.sync();
    throw ConvertError("'" + m.idleTimeoutText.toStdString() + "' is not a valid integer value");
  }
  m.idleTimeout = seconds;
  Write(store, kIdleTimeout, seconds);

  store.sync();
  if (store.status() == QSettings::AccessError) return false;
  host_.RefreshEngineCopies(m.EngineCopies());
  return true;
}

void SettingsStore::Write(QSettings& store, const QString& name, const QVariant& value) {
  store.setValue(name, value);
  if (writeObserver_) writeObserver_(name, value);
}

}  // namespace kaz
