#pragma once
// PreferencesDialog: the "Preferences" dialog. One tab "Preferences" with the groups
// "Folders and Files", "Miscellaneous Options" and "Advanced", above "&Ok"
// and "&Cancel".
//
// The dialog edits the settings store's live model and the event table:
// - showing it loads every control from the model and reloads the event table
//   and its list from the store (unsaved event changes are dropped);
// - "&Ok" ends both folder fields in "/", stores the controls into the model,
//   writes the settings (WriteSettings), saves the event table and brings
//   the autostart entry in line with its box; a failure of any of these is
//   reported and the dialog stays open;
// - "&Cancel" (also Escape and the close box) reads the stored settings back
//   into the model (ReadSettings), loads the controls from it and reloads the
//   event table and its list.
// Event changes (add, edit, delete, up, down) touch the table only; the store
// sees them at "&Ok".
//
// "&Start with the desktop session" is no setting but the desktop's
// autostart entry (AutostartEntry): the box shows whether the entry is on
// each time the dialog opens, and "&Ok" writes or removes the entry when the
// box was changed; a failure is shown with the file and the reason, and the
// dialog stays open.
//
// The Tolvane controls are the clip length limits (list positions) and the
// hour schedule (HourStrip); switching Tolvane and its schedule on and off
// belongs to the main window's panel, and the dialog leaves those alone.
//
// Context help: every control with a help text has it as its "What's This?"
// text (Shift+F1, or the title bar's "?" button and a click); other controls
// show nothing.
//
// After closing, by either button, the dialog emits closed(); settings that
// the engine and the history keep copies of must be handed over then.
//
// Ownership: settings, events and a given message box are borrowed and must
// outlive the dialog; the Event Options dialog is a child of this one.
// Thread rule: window thread only.
#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/autostart_entry.h"
#include "app/event_serve.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace kaz {
class IMessageBox;
class SettingsStore;
}  // namespace kaz

namespace kaz::ui {

class HourStrip;
class EventOptionsDialog;

class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows a folder browser titled title with current preselected; returns
  // the chosen folder, or an empty text when the user cancelled.
  using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& current)>;
  // Opens a document in the desktop's program for it; false on failure.
  using UrlOpener = std::function<bool(const QUrl& url)>;
  // Asks for one line of text in an input box; nullopt when cancelled.
  using TextAsker = std::function<std::optional<QString>(QWidget* parent, const QString& caption,
                                                         const QString& prompt, const QString& value)>;
  // Runs the Event Options dialog modally and returns its result
  // (QDialog::Accepted or QDialog::Rejected).
  using EventDialogRunner = std::function<int(EventOptionsDialog& dialog)>;

  // Replacements for the parts that talk to the user or the desktop; an
  // empty member means the real one (a warning box over this dialog,
  // QFileDialog, QDesktopServices, QInputDialog, EventOptionsDialog::exec,
  // the user's autostart entry for the running program).
  struct Seams {
    IMessageBox* messages = nullptr;
    FolderChooser chooseFolder;
    UrlOpener openUrl;
    TextAsker askText;
    EventDialogRunner runEventDialog;
    std::optional<AutostartEntry> autostart;
  };

  // The context number of the speed-tolerance box, after those of the
  // original controls.
  static constexpr int kSpeedTolerantHelp = 30;
  // The context numbers of the three start-up boxes.
  static constexpr int kLoadAtStartHelp = 31;
  static constexpr int kListenAtStartHelp = 32;
  static constexpr int kAutostartHelp = 33;
  // The context-help text of a context number; empty for numbers without
  // a text (7, 8, 9, 22 to 29 and those outside 1 to 33).
  static QString HelpText(int context);
  // The prompt of "Forma&t...", one symbol group per line.
  static QString LogFormatPrompt();

  // The controls start with the model's values.
  PreferencesDialog(SettingsStore& settings, EventServe& events, QWidget* parent = nullptr);
  PreferencesDialog(SettingsStore& settings, EventServe& events, Seams seams, QWidget* parent = nullptr);
  ~PreferencesDialog() override;

  // The log line format as edited ("Forma&t..."), stored into the model by "&Ok".
  const QString& LogFormat() const { return logFormat_; }

 signals:
  // The dialog has closed; result is QDialog::Accepted ("&Ok") or
  // QDialog::Rejected ("&Cancel").
  void closed(int result);

 public slots:
  // "&Ok" and Enter.
  void accept() override;
  // "&Cancel", Escape and the close box.
  void reject() override;
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildFoldersGroup();
  QWidget* BuildMiscellaneousGroup();
  QWidget* BuildAdvancedGroup();
  void SetHelp(int context, std::initializer_list<QWidget*> controls);

  void LoadControls();
  void StoreControls();

  void EndFingerprintFolderWithSlash();
  void EndBatchFolderWithSlash();
  void BrowseFolder(QLineEdit& field, const QString& title);
  void EnableLogControls();
  void OpenLogFile();
  // Shows where the typed log file name is written.
  void ShowLogFilePath();
  void ChangeLogFormat();
  void FollowTrayChoice();
  void FillEmptyIdleTimeout();
  // Writes or removes the autostart entry as its box says; false after
  // showing why it could not.
  bool ApplyAutostart();
  void EnableEventControls();
  void AddEvent();
  void EditSelectedEvent();
  void DeleteSelectedEvent();
  void MoveSelectedEventUp();
  void MoveSelectedEventDown();

  void FillEventList();
  void ShowEventList(int selectRow);
  std::vector<std::string> EventNamesExcept(int index) const;
  void ReportRefusal(EventChange change);
  void ShowMessage(const std::string& text);

  SettingsStore& settings_;
  EventServe& events_;
  std::unique_ptr<IMessageBox> ownMessages_;
  IMessageBox* messages_ = nullptr;
  FolderChooser chooseFolder_;
  UrlOpener openUrl_;
  TextAsker askText_;
  EventDialogRunner runEventDialog_;
  AutostartEntry autostart_;

  // The log line format being edited; the model gets it at "&Ok".
  QString logFormat_;
  // The balloon box's check state while the tray box is unchecked, restored
  // when the tray box is checked again.
  bool balloonTag_ = false;
  // Whether the autostart entry was on when the controls were loaded.
  bool autostartShown_ = false;

  // Child widgets, owned by the dialog through Qt's parent chain.
  QTabWidget* tabs_ = nullptr;
  QLineEdit* fingerprintFolderEdit_ = nullptr;
  QPushButton* fingerprintFolderButton_ = nullptr;
  QLineEdit* batchFolderEdit_ = nullptr;
  QPushButton* batchFolderButton_ = nullptr;
  QLineEdit* logFileT_ = nullptr;
  QLabel* logFilePath_ = nullptr;
  QPushButton* logFormatButton_ = nullptr;
  QPushButton* logButton_ = nullptr;
  QCheckBox* logCheck_ = nullptr;
  QCheckBox* deepSearchCheck_ = nullptr;
  QCheckBox* checkBoxBalloon_ = nullptr;
  QCheckBox* checkBoxTray_ = nullptr;
  QCheckBox* spAnnounce_ = nullptr;
  QCheckBox* highInteg_ = nullptr;
  QCheckBox* speedTolerant_ = nullptr;
  QCheckBox* comp_ = nullptr;
  QCheckBox* loadAtStart_ = nullptr;
  QCheckBox* listenAtStart_ = nullptr;
  QCheckBox* autostartCheck_ = nullptr;
  QComboBox* keepLongest_ = nullptr;
  QComboBox* taskPri_ = nullptr;
  QComboBox* simult_ = nullptr;
  QComboBox* chunkMin_ = nullptr;
  QComboBox* chunkMax_ = nullptr;
  HourStrip* hsB_ = nullptr;
  QLineEdit* idleTimeoutEdit_ = nullptr;
  QCheckBox* eventsCheck_ = nullptr;
  QListWidget* evList_ = nullptr;
  QPushButton* upButton_ = nullptr;
  QPushButton* downButton_ = nullptr;
  QPushButton* addEventButton_ = nullptr;
  QPushButton* editEventButton_ = nullptr;
  QPushButton* delButton_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  EventOptionsDialog* eventDialog_ = nullptr;
};

}  // namespace kaz::ui
