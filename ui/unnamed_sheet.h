#pragma once
// UnnamedSheet: the "Unnamed" sheet of the memory overview. It lists the
// unnamed fingerprints the finder of recurring clips holds (jingles,
// adverts, songs it heard more than once that no fingerprint knows), plays
// their captured previews, and lets the user name or delete them:
//
//   "Play captured preview" [Play] [Stop]
//   Temporary fingerprint name | Duration | Heard
//
// The rows keep the order the clips were found in, oldest first, and follow
// the service's clipsChanged: rows come and go in place, so the selection
// and the current row stay on their clip. The caption "Unnamed (N)" counts
// the rows; the owner shows it on the sheet's tab (SetCaptionReceiver).
//
// Keys in the list: Enter (and a double click) plays the preview, F2 names
// the clip, Delete deletes it after a question; the context menu holds
// "&Play preview", "&Rename..." and "&Delete". Naming uses the "Fingerprint
// Properties" dialog the "Sound clips" list renames with; a refused name
// (the reason is in the message box) opens it again with what was typed.
//
// Until Attach the sheet is empty and its controls are off; the sheet is
// built with the window, the services come with the start-up.
//
// Ownership and threads: window thread only. The services handed to Attach
// must stay until Detach or the sheet's end; the sheet owns its preview
// playback unless one is handed in, and its menu.
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAccessibleEvent;
class QAction;
class QMenu;
class QTabBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kaz {
class IActivitySink;
class PreviewPlayback;
class TolvaneService;
struct UnnamedClip;
}  // namespace kaz

namespace kaz::ui {

class FingerprintProperties;

class UnnamedSheet : public QWidget {
  Q_OBJECT

 public:
  enum Column { kNameColumn = 0, kDurationColumn = 1, kHeardColumn = 2 };
  static constexpr int kDurationColumnWidth = 60;
  static constexpr int kHeardColumnWidth = 50;

  // The first line of the question before deleting; DeleteQuestion adds the
  // clip's name in quotes on the next line.
  static const QString kDeleteQuestion;
  static QString DeleteQuestion(const QString& name);
  // "Unnamed (N)".
  static QString Caption(int count);
  // How often a clip was heard, as a screen reader says it: "heard 3 times".
  static QString HeardText(int heard);

  struct Services {
    TolvaneService& tolvane;
    // Where a preview that cannot be played is reported.
    IActivitySink& activity;
    // Names clip id; done(false) when the name was refused (the reason has
    // been shown). ProgramServices::NameUnnamedClip.
    std::function<void(int id, const std::string& name, std::function<void(bool named)> done)> name;
    // Deletes clip id. ProgramServices::DeleteUnnamedClip.
    std::function<void(int id)> remove;
    // Plays the previews; null: the sheet's own, on the default output.
    PreviewPlayback* playback = nullptr;
  };

  // Replacements for what the user sees and answers, for tests. An empty
  // function means the real thing.
  struct Hooks {
    // A question with Yes and No; true for Yes.
    std::function<bool(const QString& question)> ask;
    // Runs the filled name dialog until it closes.
    std::function<void(FingerprintProperties& dialog)> runNameDialog;
  };

  // Hands an accessibility event to screen readers.
  using AccessibilityUpdater = std::function<void(QAccessibleEvent& event)>;

  // dialogParent (may be null) is the parent of the dialogs.
  explicit UnnamedSheet(QWidget* dialogParent = nullptr, QWidget* parent = nullptr);
  ~UnnamedSheet() override;

  // Shows the service's clips from now on and enables the controls.
  void Attach(Services services);
  // Stops a preview and lets go of the services (before they go away).
  void Detach();
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // Replaces QAccessible::updateAccessibility (tests).
  void SetAccessibilityUpdater(AccessibilityUpdater updater) { updater_ = std::move(updater); }

  // Receives every caption from now on; may be empty.
  void SetCaptionReceiver(std::function<void(QString)> receiver);
  // Tells screen readers that the text of tab `index` of `tabs` changed:
  // the tab bar does not tell them by itself.
  void AnnounceTabText(QTabBar& tabs, int index);

  // Reads the service's clips again (its clipsChanged does this).
  void Refresh();

  // The commands; each acts on the selected clip and does nothing without one.
  void PlaySelected();
  void StopPreview();
  void RenameSelected();
  void DeleteSelected();

  QTreeWidget* List() const { return list_; }
  QToolButton* PlayButton() const { return play_; }
  QToolButton* StopButton() const { return stop_; }
  QMenu& ContextMenu() const { return *menu_; }
  QAction& PlayAction() const { return *playAction_; }
  QAction& RenameAction() const { return *renameAction_; }
  QAction& DeleteAction() const { return *deleteAction_; }
  // The playback in use; null before Attach.
  PreviewPlayback* Playback() const { return playback_; }
  // The clip of a row of the list.
  static int IdOfItem(const QTreeWidgetItem& item);
  QTreeWidgetItem* FindId(int id) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateControls();
  void ShowClip(QTreeWidgetItem& item, const UnnamedClip& clip) const;
  void AnnounceRow(int row);
  void Announce(QAccessibleEvent& event);
  QTreeWidgetItem* SelectedItem() const;
  bool Ask(const QString& question);
  // Opens the name dialog for clip id with `typed` in the name field.
  void OpenNameDialog(int id, const QString& typed);
  void OnPlaybackStopped(const QString& error);

  QPointer<QWidget> dialogParent_;
  Hooks hooks_;
  AccessibilityUpdater updater_;
  std::function<void(QString)> captionReceiver_;
  QString caption_;
  std::optional<Services> services_;
  // To the service and the playback, dropped by Detach.
  std::vector<QMetaObject::Connection> connections_;
  std::unique_ptr<PreviewPlayback> ownPlayback_;
  PreviewPlayback* playback_ = nullptr;
  // The clip whose preview plays, 0 for none.
  int playingId_ = 0;

  QToolButton* play_ = nullptr;
  QToolButton* stop_ = nullptr;
  QTreeWidget* list_ = nullptr;
  std::unique_ptr<QMenu> menu_;
  QAction* playAction_ = nullptr;
  QAction* renameAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
};

}  // namespace kaz::ui
