#pragma once
// SoundClipsActions: what the user can do with the fingerprints of the
// "Sound clips" list — its context menu, its keys and the double click:
//
//   "&Properties..." (Enter, double click)   show and rename
//   "Enabled"                                 enable or disable
//   "&Remove fingerprint from memory" (Delete, asks first)
//   "&Delete fingerprint permanently" (Shift+Delete; both ask first, naming
//                                      the clip: one click never destroys a file)
//   "&Save memory listing as..."
//   "&Clear memory"                           the owner's command
//
// and the quick search that a typed letter or digit opens ("Jump to
// fingerprint"). The changes themselves are FingerprintEditor's; this class
// asks, runs the dialogs and keeps the list items in step.
//
// Ownership and threads: window thread only. The list, library, settings
// and services must outlive the object; it owns the editor and the menu.
// Exceptions of the work done never leave the event handlers: they are
// shown in the message box.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/fingerprint_editor.h"

class QAction;
class QMenu;
class QTreeWidgetItem;
class QWidget;

namespace kaz::ui {

class JumpToFingerprint;
class SoundClipsList;
class FingerprintProperties;

class SoundClipsActions : public QObject {
  Q_OBJECT

 public:
  // The question before removing from the keyboard, and the first line of
  // the one before deleting.
  static const QString kRemoveQuestion;
  static const QString kDeleteQuestion;
  // The question before deleting the fingerprint named `name`: kDeleteQuestion
  // and the name in quotes on the next line.
  static QString DeleteQuestion(const QString& name);
  // Asked when the properties of a disabled fingerprint are opened.
  static const QString kEnableQuestion;

  // Replacements for what the user sees and answers, for tests. An empty
  // function means the real thing.
  struct Hooks {
    // A question with Yes and No; true for Yes.
    std::function<bool(const QString& question)> ask;
    // Runs the filled properties dialog until it closes; its "&Ok" applies
    // the name.
    std::function<void(FingerprintProperties& dialog)> runProperties;
    // Runs the quick search window until it closes.
    std::function<void(JumpToFingerprint& search)> runSearch;
    // The file to save the memory listing in; empty when cancelled.
    std::function<QString()> chooseListingFile;
  };

  // clearMemory is the "Clear &fingerprint memory" command of the owner.
  // mainWindow (may be null) is the parent of the dialogs and the window the
  // quick search is centred over.
  SoundClipsActions(SoundClipsList& list, FingerprintLibrary& library, const SettingsModel& settings,
                    const FingerprintEditor::Services& services, std::function<void()> clearMemory,
                    QWidget* mainWindow, Hooks hooks = {});
  ~SoundClipsActions() override;

  QMenu& ContextMenu() const { return *menu_; }
  QAction& PropertiesAction() const { return *properties_; }
  QAction& EnabledAction() const { return *enabled_; }
  QAction& RemoveAction() const { return *remove_; }
  QAction& DeleteAction() const { return *delete_; }
  QAction& SaveListingAction() const { return *saveListing_; }
  QAction& ClearMemoryAction() const { return *clearMemory_; }

  // Sets the menu's enabled and checked states for the current selection,
  // as opening the menu does.
  void UpdateMenu();

  // The commands; each acts on the selected item and does nothing without one.
  void ShowProperties();
  void SetSelectedEnabled(bool enabled);
  void RemoveSelected(bool askFirst);
  // Shift+Delete and the menu item alike: deletes the file only after a Yes.
  void DeleteSelected();
  void SaveListing();
  // Opens the quick search with the typed text and selects the chosen item.
  void OpenQuickSearch(const QString& typed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* SelectedItem() const;
  bool Ask(const QString& question);
  // Renames; false when the name was refused and nothing changed.
  bool Rename(int slot, const QString& name);
  QString ChooseListingFile();
  // Runs one command, showing what it throws.
  void Guarded(const std::function<void()>& command);

  SoundClipsList& list_;
  FingerprintLibrary& library_;
  IMessageBox& messages_;
  FingerprintEditor editor_;
  std::function<void()> clearMemoryCommand_;
  QPointer<QWidget> mainWindow_;
  Hooks hooks_;

  std::unique_ptr<QMenu> menu_;
  QAction* properties_ = nullptr;
  QAction* enabled_ = nullptr;
  QAction* remove_ = nullptr;
  QAction* delete_ = nullptr;
  QAction* saveListing_ = nullptr;
  QAction* clearMemory_ = nullptr;
};

}  // namespace kaz::ui
