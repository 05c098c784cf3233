#pragma once
// A preferences dialog on a real settings file and event table in a temporary
// directory, with every outside service replaced: the message box records,
// and the folder browser, the document opener, the input box and the Event
// Options dialog's run are the test's own functions; the autostart entry is
// a file in the temporary directory.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/autostart_entry.h"
#include "app/event_reg.h"
#include "app/event_serve.h"
#include "app/fake_message_box.h"
#include "app/fake_settings_host.h"
#include "app/settings_store.h"
#include "ui/event_options_dialog.h"
#include "ui/preferences_dialog.h"

namespace kaz::test {

// Events are never started by these tests.
class IdleStarter : public IEventStarter {
 public:
  void Start(const NamedEvent&, const PlaceholderList&) override { ++started; }
  int started = 0;
};

class PreferencesFixture {
 public:
  struct FolderRequest {
    QString title;
    QString current;
  };
  struct TextRequest {
    QString caption;
    QString prompt;
    QString value;
  };

  PreferencesFixture() {
    if (!dir.isValid()) qFatal("no temporary directory");
    folders.home = Path("home");
    folders.documents = Path("docs");
    folders.music = Path("music");
    // Not created: the program makes it when the log goes there.
    folders.data = Path("data/KaZiderOD");
    for (const QString& folder : {folders.home, folders.documents, folders.music}) QDir().mkpath(folder);
    store = std::make_unique<SettingsStore>(Path("config/KaZiderOD.conf"), folders, host, messages);
    autostartFile = Path(QStringLiteral("config/autostart/") + QLatin1StringView(AutostartEntry::kFileName));
    events = std::make_unique<EventServe>(store->StoreFile(), starter, [] { return true; });
  }

  QString Path(const QString& relative) const { return dir.filePath(relative); }

  // Stores values as an earlier run would have left them.
  void Seed(const std::vector<std::pair<QString, QVariant>>& values) const {
    QSettings file(store->StoreFile(), QSettings::IniFormat);
    for (const auto& [name, value] : values) file.setValue(name, value);
    file.sync();
  }

  QVariant Stored(const QString& name) const { return QSettings(store->StoreFile(), QSettings::IniFormat).value(name); }

  // Stores events with the given names and priorities 0, 1, 2, ... in the
  // settings file (not in the table).
  void StoreEvents(const std::vector<std::string>& names) const {
    EventReg reg(store->StoreFile());
    reg.DeleteAll();
    for (std::size_t i = 0; i < names.size(); ++i) {
      reg.WriteEvent(names[i], EventData{static_cast<std::uint8_t>(i % 4), "cmd " + names[i], i % 2 == 1,
                                          static_cast<std::int32_t>(i)});
    }
    reg.Flush();
  }

  // The stored events as (name, priority), in the store's order.
  std::vector<std::pair<std::string, int>> StoredEvents() const {
    EventReg reg(store->StoreFile());
    std::vector<std::pair<std::string, int>> stored;
    for (const std::string& name : reg.ListNames()) stored.emplace_back(name, reg.ReadEvent(name).Priority);
    return stored;
  }

  // The names the event list shows, top first.
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    for (int index : events->List()) names.push_back(events->Event(index).Name);
    return names;
  }

  // Creates the dialog (the controls take the model's values).
  ui::PreferencesDialog& Dialog() {
    if (!dialog) {
      ui::PreferencesDialog::Seams seams;
      seams.messages = &messages;
      seams.chooseFolder = [this](QWidget*, const QString& title, const QString& current) {
        folderRequests.push_back({title, current});
        return folderAnswer;
      };
      seams.openUrl = [this](const QUrl& url) {
        opened.push_back(url);
        return openAnswer ? openAnswer(url) : true;
      };
      seams.askText = [this](QWidget*, const QString& caption, const QString& prompt, const QString& value) {
        textRequests.push_back({caption, prompt, value});
        return textAnswer;
      };
      seams.runEventDialog = [this](ui::EventOptionsDialog& eventDialog) {
        ++eventDialogRuns;
        eventDialogMode = eventDialog.DialogMode();
        if (!runEventDialog) return static_cast<int>(QDialog::Rejected);
        eventDialog.setResult(QDialog::Rejected);
        eventDialog.show();
        runEventDialog(eventDialog);
        eventDialog.hide();
        return eventDialog.result();
      };
      seams.autostart = AutostartEntry(autostartFile, QString::fromLatin1(kAutostartProgram));
      dialog = std::make_unique<ui::PreferencesDialog>(*store, *events, std::move(seams));
    }
    return *dialog;
  }

  // Shows the dialog as the main window does (not modally, so the test goes on).
  ui::PreferencesDialog& Shown() {
    ui::PreferencesDialog& shown = Dialog();
    shown.show();
    return shown;
  }

  // A control of the dialog by its name; the test ends when it is missing.
  template <typename Control>
  Control& Find(const char* name) {
    auto* control = Dialog().findChild<Control*>(QLatin1String(name));
    if (control == nullptr) qFatal("no control %s", name);
    return *control;
  }

  void Click(const char* button) { Find<QPushButton>(button).click(); }

  // The program the fixture's autostart entry starts.
  static constexpr const char* kAutostartProgram = "/opt/KaZiderOD/bin/kaziderod";

  QTemporaryDir dir;
  UserFolders folders;
  // The autostart entry's file (not there until written).
  QString autostartFile;
  FakeSettingsHost host;
  FakeMessageBox messages;
  IdleStarter starter;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<EventServe> events;

  // What the replaced services answer, and what they were asked.
  QString folderAnswer;
  std::vector<FolderRequest> folderRequests;
  std::function<bool(const QUrl&)> openAnswer;
  std::vector<QUrl> opened;
  std::optional<QString> textAnswer;
  std::vector<TextRequest> textRequests;
  // Drives the shown Event Options dialog; it closes it (Save or Cancel) or
  // leaves it open, which counts as cancelled.
  std::function<void(ui::EventOptionsDialog&)> runEventDialog;
  int eventDialogRuns = 0;
  // The mode the Event Options dialog was last run in.
  std::optional<ui::EventOptionsDialog::Mode> eventDialogMode;

  std::unique_ptr<ui::PreferencesDialog> dialog;
};

}  // namespace kaz::test
