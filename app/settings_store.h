#pragma once
// Moves the settings between the per-user settings file and the live values.
#include <QString>
#include <QVariant>
#include <functional>

#include "app/settings_model.h"
#include "app/user_folders.h"

class QSettings;

namespace kaz {

class IMessageBox;
class ISettingsHost;

// The settings store: one INI file per user holding named values (truth
// values as the integers 0 and 1, integers, texts), and the live SettingsModel
// of the run. ReadSettings and WriteSettings are the only code that touches
// the file; each opens it, does its work and closes it, with no cache in
// between.
//
// The settings count as existing when the file exists: the first successful
// WriteSettings creates it and the program never removes it. A file emptied
// by hand therefore counts as existing with every value missing.
//
// Ownership: owns the model; host and messages are borrowed and must outlive
// the store. Thread rule: window thread only, like the model.
class SettingsStore {
 public:
  // Called by WriteSettings for every value it writes, in writing order
  // (diagnostics and tests).
  using WriteObserver = std::function<void(const QString& name, const QVariant& value)>;

  // storeFile: the settings file; it and its folder need not exist yet.
  // folders: the fallbacks for the two folder settings. The model starts
  // with its design values.
  SettingsStore(QString storeFile, UserFolders folders, ISettingsHost& host, IMessageBox& messages);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The current user's settings file: ~/.config/KaZiderOD/KaZiderOD.conf
  // (organisation and application "KaZiderOD").
  static QString UserStoreFile();

  // The settings file; the event table lives in the same store.
  const QString& StoreFile() const { return storeFile_; }

  SettingsModel& Model() { return model_; }
  const SettingsModel& Model() const { return model_; }

  // Puts the stored values into the model; a value that is missing, or that
  // is not of its kind (text where a number belongs), leaves its field as it
  // is. Also prepares the fingerprint folder (creating it when missing,
  // starting the first-steps tip when it holds no fingerprint) and aligns the
  // compatibility mode with the check box. When the settings do not exist
  // nothing of this happens. Always ends by refreshing the engine copies.
  // Returns true when the settings existed and were read. Raises nothing
  // itself; a missing or unreadable value is never an error.
  bool ReadSettings();

  // Writes every value of the model, creating the file and its folder when
  // missing; aligns the compatibility mode with the check box; converts the
  // idle timeout text (empty becomes "0") into its number; then refreshes
  // the engine copies. Returns false when the file cannot be opened or
  // written; then the engine copies are not refreshed.
  // Throws ConvertError when the idle timeout text is not an integer; every
  // value before "IdleTimeout" has been written by then and the engine copies
  // are not refreshed.
  bool WriteSettings();

  void SetWriteObserver(WriteObserver observer) { writeObserver_ = std::move(observer); }

  // Whether ReadSettings prepares the fingerprint folder (true unless set).
  // The command line leaves the folder to the command that needs it: one
  // that only reads says that the folder is missing, one that writes creates
  // the default folder.
  void SetPreparesFingerprintFolder(bool prepares) { preparesFolder_ = prepares; }

 private:
  void ReadValues(const QSettings& store);
  void PrepareFingerprintFolder();
  void Write(QSettings& store, const QString& name, const QVariant& value);

  QString storeFile_;
  UserFolders folders_;
  ISettingsHost& host_;
  IMessageBox& messages_;
  WriteObserver writeObserver_;
  bool preparesFolder_ = true;
  SettingsModel model_;
};

}  // namespace kaz
