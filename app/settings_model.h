#pragma once
// The live values of every setting while the program runs.
#include <QString>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "app/engine_settings.h"
#include "discover/discovery_settings.h"
#include "history/log_settings.h"

namespace kaz {

// A path setting as the file system takes it: in the local 8-bit encoding of
// file names.
std::filesystem::path LocalPath(const QString& path);

// Every setting of the program, as the preferences dialog shows it: one
// field per control (the control's name in the comment) plus the dialog's own
// copies of the log file name and format. SettingsStore owns the one object of
// the run; ReadSettings and WriteSettings are the only code that moves values
// between it and the stored settings. The dialog loads its controls from it
// when it opens and stores them back before "&Ok" writes; the rest of the
// program reads the fields it needs at the moment it needs them.
//
// A plain value: no signals, since every reader runs on the window thread
// and asks when it needs a value, and ReadSettings fills fields one by one so
// per-field notifications would report half-read states. Being copyable and
// comparable lets the dialog keep and compare copies.
//
// Thread rule: window thread only. The engine thread works on EngineCopies(),
// handed over under the engine lock by ISettingsHost::RefreshEngineCopies.
struct SettingsModel {
  // Entries of the "Engine task &priority" list (TaskPri), by list position.
  enum class Priority { Low = 0, Medium = 1, High = 2 };
  // Entries of the duplicate fingerprint list (KeepLongest), by list position.
  enum class DuplicateKeep { Shortest = 0, Longest = 1 };
  // The part of the input that channel 0 takes.
  enum class ChannelMode { Mono = 0, LeftHalf = 1, RightHalf = 2 };

  // Every field at its design value; the two folders derive from the user's
  // home folder: "<home>/My Fingerprints/" and "<home>/".
  explicit SettingsModel(const QString& homeFolder);

  // The entries of the clip length lists ("Tolvane: Ignore sound clips
  // shorter than" … "longer than"), in seconds, by list position.
  static constexpr std::array<double, 9> kTolvaneShortestSeconds = {3, 5, 10, 15, 30, 60, 120, 180, 300};
  static constexpr std::array<double, 5> kTolvaneLongestSeconds = {60, 120, 180, 300, 600};

  // The values that the engine thread keeps copies of.
  EngineSettings EngineCopies() const;
  // What the song history works with: logging, the log file the history
  // writes to (the dialog's copy, not the field being edited, resolved as
  // LogFilePath), its format and the idle timeout. While logging is on and
  // the name is relative, the folder it resolves to is created when missing
  // (the data folder is the program's own); a folder the user named is not.
  LogSettings HistoryCopies() const;
  // The log file the history writes: logFileName, a relative name taken
  // from dataFolder (ResolveLogFile).
  QString LogFilePath() const;
  // What the finder of recurring clips works with: the length limits of the
  // two lists, the schedule (on only with tolvaneScheduled) and a cache of a
  // day's keys.
  DiscoverySettings TolvaneSettings() const;
  // The fingerprint folder as a path for the file system.
  std::filesystem::path FingerprintFolderPath() const { return LocalPath(fingerprintFolder); }
  // The file of the fingerprint named clipName (UTF-8) in the fingerprint
  // folder: its name made safe for a file name, with ".kaf".
  std::filesystem::path FingerprintFileOf(const std::string& clipName) const;

  bool operator==(const SettingsModel&) const = default;

  QString fingerprintFolder;  // FolderFilesEdit1; ends in "/"
  QString batchFolder;        // FolderFilesEdit2; ends in "/"
  // The engine's settings start at the engine's defaults (EngineSettings).
  bool deepSearch = EngineSettings{}.deepSearch;  // CheckBox2
  bool announce = false;      // SpAnnounce
  bool systray = true;        // CheckBoxTray
  bool balloon = EngineSettings{}.balloon;  // CheckBoxBalloon
  // TaskPri; nullopt when the list shows no selection (a stored priority out
  // of range), which leaves the engine thread's priority unchanged.
  std::optional<Priority> priority = Priority::Low;
  // KeepLongest; nullopt when the list shows no selection.
  std::optional<DuplicateKeep> duplicateKeep =
      EngineSettings{}.keepLongest ? DuplicateKeep::Longest : DuplicateKeep::Shortest;
  bool highIntegrity = EngineSettings{}.highIntegrity;  // highInteg
  // "SpeedTolerant": also listen through speed-corrected copies of the
  // input, for clips played a little faster or slower.
  bool speedTolerant = EngineSettings{}.speedTolerant;
  bool eventsEnabled = false;  // CheckBox5
  bool logging = false;        // LogCheck; the dialog enables the log file controls to match
  // The dialog's copy of the log file name: the name that the history writes
  // to. WriteSettings takes it over from logFileText.
  QString logFileName = QStringLiteral("soundclips_log.csv");
  // The text of the log file field (LogFileT), which the user edits.
  QString logFileText = QStringLiteral("soundclips_log.csv");
  QString logFormat = QStringLiteral("%date %time;%title;%begin;%end;%duration");
  // Not a setting: the data folder (UserFolders::data) that a relative log
  // file name is taken from. The stored "Logfile" keeps the name as typed.
  QString dataFolder;
  // The Comp check box. The process's compatibility mode flag may differ from
  // it while the dialog is open; ReadSettings and WriteSettings align them.
  bool compatibility = false;
  // Edit3: the idle timeout as the user typed it, and as the number (the
  // field's Tag) that the history uses. WriteSettings converts the text.
  QString idleTimeoutText = QStringLiteral("5");
  int idleTimeout = 5;
  QString channelDevice;  // channel 0's sound device; empty: the system's default
  QString channelName = QStringLiteral("Channel01");  // channel 0's name
  ChannelMode channelMode = ChannelMode::Mono;        // channel 0's mode

  // Finding clips that recur in channel 0's input without a fingerprint.
  bool tolvane = false;           // "Tolvane": on or off
  bool tolvaneScheduled = false;  // "TolvaneScheduled": only in the marked hours
  // "TolvaneShortest", "TolvaneLongest": list positions in
  // kTolvaneShortestSeconds and kTolvaneLongestSeconds (ChunkMin, ChunkMax).
  int tolvaneShortest = 0;
  int tolvaneLongest = 0;
  // "TolvaneHours" (HsB): 24 characters, "1" for an hour that takes part
  // (the first is 00:00 … 00:59), "0" for one that does not.
  QString tolvaneHours = QString(24, QLatin1Char('1'));

  // What start-up does beyond its usual steps; both off, so that the program
  // starts with an empty memory and a channel that is off unless asked.
  // "LoadAtStart": read every fingerprint of the fingerprint folder, after
  // the command line's files, as "Re&load all fingerprints from harddisk"
  // does.
  bool loadAtStart = false;
  // "ListenAtStart": activate the channels at the end of start-up, as
  // "Activate &all channels" (F5) does.
  bool listenAtStart = false;
};

}  // namespace kaz
