/*
 * Turns menu choices, double clicks and key presses on the list into one shared set of commands. A
 * command that works on one fingerprint reads the selected item, takes its slot number and uses
 * that number as the key to the library, the editor and the list. The editor makes the change;
 * after a rename or an enable, the list item is then brought into line here. Hooks, where set,
 * stand in for the dialogs and questions. Keys arrive through an event filter on the list, which
 * decides what the list itself still gets to see.
 */
#include "ui/sound_clips_actions.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <exception>
#include <vector>

#include "ui/fingerprint_properties.h"
#include "ui/jump_to_fingerprint.h"
#include "ui/sound_clips_list.h"

namespace kaz::ui {
namespace {

// Accepts ASCII only: an accented letter, a space or a punctuation mark is not a search character
// and goes on to the list's own key handling.
bool IsSearchCharacter(QChar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

}  // namespace

const QString SoundClipsActions::kRemoveQuestion =
    QStringLiteral("Remove this fingerprint from memory?\nTo delete a fingerprint from harddisk, use shift+del instead.");
const QString SoundClipsActions::kDeleteQuestion = QStringLiteral("Permanently remove this fingerprint?");
const QString SoundClipsActions::kEnableQuestion = QStringLiteral("This fingerprint is disabled. Enable?");

// For a clip named Intro the result is the question, a line break and "Intro" in quotes. The name
// is inserted by a single arg() call, so a percent sign in it stays as it is.
QString SoundClipsActions::DeleteQuestion(const QString& name) {
  return kDeleteQuestion + QStringLiteral("\n\"%1\"").arg(name);
}

SoundClipsActions::SoundClipsActions(SoundClipsList& list, FingerprintLibrary& library, const SettingsModel& settings,
                                     const FingerprintEditor::Services& services, std::function<void()> clearMemory,
                                     QWidget* mainWindow, Hooks hooks)
    : list_(list),
      library_(library),
      messages_(services.messages),
      editor_(library, settings, services),
      clearMemoryCommand_(std::move(clearMemory)),
      mainWindow_(mainWindow),
      hooks_(std::move(hooks)),
      menu_(std::make_unique<QMenu>()) {
  properties_ = menu_->addAction(QStringLiteral("&Properties..."));
  enabled_ = menu_->addAction(QStringLiteral("Enabled"));
  enabled_->setCheckable(true);
  remove_ = menu_->addAction(QStringLiteral("&Remove fingerprint from memory"));
  delete_ = menu_->addAction(QStringLiteral("&Delete fingerprint permanently"));
  menu_->addSeparator();
  saveListing_ = menu_->addAction(QStringLiteral("&Save memory listing as..."));
  clearMemory_ = menu_->addAction(QStringLiteral("&Clear memory"));

  connect(menu_.get(), &QMenu::aboutToShow, this, &SoundClipsActions::UpdateMenu);
  connect(properties_, &QAction::triggered, this, [this] { ShowProperties(); });
  // Qt flips a checkable action before it emits triggered, so checked is already the state the
  // user wants, not the old one.
  connect(enabled_, &QAction::triggered, this, [this](bool checked) { SetSelectedEnabled(checked); });
  // Taking a fingerprint out of memory loses nothing, so the menu does it
  // without the question; deleting its file cannot be undone, so the menu
  // asks as Shift+Delete does.
  connect(remove_, &QAction::triggered, this, [this] { RemoveSelected(false); });
  connect(delete_, &QAction::triggered, this, [this] { DeleteSelected(); });
  connect(saveListing_, &QAction::triggered, this, [this] { SaveListing(); });
  connect(clearMemory_, &QAction::triggered, this, [this] {
    // Calling an empty std::function would throw, so without an owner's command the menu item does
    // nothing.
    if (clearMemoryCommand_) Guarded(clearMemoryCommand_);
  });

  list_.setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this position in viewport coordinates; mapping it through the list
  // itself would shift the menu by the header's height.
  connect(&list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->popup(list_.viewport()->mapToGlobal(at)); });
  connect(&list_, &QTreeWidget::itemDoubleClicked, this, [this] { ShowProperties(); });
  list_.installEventFilter(this);
}

SoundClipsActions::~SoundClipsActions() { list_.removeEventFilter(this); }

// Goes by the selection, not by Qt's current item, because a row can be current without being
// selected. Gives null when nothing is selected.
QTreeWidgetItem* SoundClipsActions::SelectedItem() const {
  const QList<QTreeWidgetItem*> selected = list_.selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

// Runs each time the menu is about to show and reads the enabled state afresh from the library, so
// a check mark left over from an earlier selection cannot persist. A slot without an entry or
// fingerprint shows as unchecked.
void SoundClipsActions::UpdateMenu() {
  const QTreeWidgetItem* item = SelectedItem();
  for (QAction* action : {properties_, enabled_, remove_, delete_}) action->setEnabled(item != nullptr);
  bool isEnabled = false;
  if (item != nullptr) {
    const FingerprintSlot* entry = library_.SongList().Entry(SoundClipsList::SlotOfItem(*item));
    isEnabled = entry != nullptr && entry->Fingerprint() && entry->Fingerprint()->Enabled();
  }
  // setChecked emits toggled but not triggered, so this does not run SetSelectedEnabled.
  enabled_->setChecked(isEnabled);
}

// Anything but Yes counts as No, including closing the box.
bool SoundClipsActions::Ask(const QString& question) {
  if (hooks_.ask) return hooks_.ask(question);
  return QMessageBox::question(mainWindow_, QStringLiteral("KaZiderOD"), question,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// An exception ends the command at the point where it was thrown, but the caller carries on after
// Guarded. Only types derived from std::exception are caught.
void SoundClipsActions::Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    messages_.ShowMessage(e.what());
  }
}

void SoundClipsActions::ShowProperties() {
  QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr) return;
  const int slot = SoundClipsList::SlotOfItem(*item);
  const FingerprintSlot* entry = library_.SongList().Entry(slot);
  if (entry == nullptr || !entry->Fingerprint()) return;

  // Answering No does not cancel: the properties still open and the fingerprint stays disabled.
  if (!entry->Fingerprint()->Enabled() && Ask(kEnableQuestion)) {
    editor_.SetEnabled(slot, true);
    list_.SetDisabledIcon(slot, false);
  }

  FingerprintProperties dialog(mainWindow_);
  dialog.SetFileName(QString::fromStdString(entry->Path()));
  dialog.SetClipName(QString::fromStdString(entry->Fingerprint()->Name()));
  dialog.SetDuration(item->text(SoundClipsList::kDurationColumn));
  // The name is applied while the dialog is open: a refused name leaves it
  // open with what was typed.
  dialog.SetApplier([this, slot](const QString& name) {
    // Starts as true so that only a refused name makes the applier return false; an exception has
    // already been shown by Guarded.
    bool taken = true;
    Guarded([&] { taken = Rename(slot, name); });
    return taken;
  });
  if (hooks_.runProperties) {
    hooks_.runProperties(dialog);
  } else {
    dialog.exec();
  }
}

// Only the Renamed outcome touches the list, and it uses the name the editor returned rather than
// the typed text. Any outcome other than Refused counts as taken.
bool SoundClipsActions::Rename(int slot, const QString& name) {
  const FingerprintEditor::RenameResult result = editor_.Rename(slot, name.toStdString());
  // The new caption moves the item to its place in name order.
  if (result.outcome == FingerprintEditor::RenameOutcome::Renamed) list_.RenameItem(slot, result.name);
  return result.outcome != FingerprintEditor::RenameOutcome::Refused;
}

void SoundClipsActions::SetSelectedEnabled(bool enabled) {
  const QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr) return;
  const int slot = SoundClipsList::SlotOfItem(*item);
  if (!editor_.SetEnabled(slot, enabled)) return;
  // The list wants the opposite flag: enabling passes false here, which clears the disabled icon.
  list_.SetDisabledIcon(slot, !enabled);
  enabled_->setChecked(enabled);
}

void SoundClipsActions::RemoveSelected(bool askFirst) {
  if (list_.ItemCount() == 0) return;
  const QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr) return;
  // The slot is read before the question because the message box runs its own event loop;
  // afterwards only the number is used, not the item pointer.
  const int slot = SoundClipsList::SlotOfItem(*item);
  if (askFirst && !Ask(kRemoveQuestion)) return;
  Guarded([&] { editor_.RemoveFromMemory(slot); });
}

void SoundClipsActions::DeleteSelected() {
  if (list_.ItemCount() == 0) return;
  const QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr) return;
  const int slot = SoundClipsList::SlotOfItem(*item);
  // The clip's name is copied from the item before the box opens, so the item is not needed once
  // the user has answered.
  if (!Ask(DeleteQuestion(item->text(SoundClipsList::kNameColumn)))) return;
  Guarded([&] { editor_.DeletePermanently(slot); });
}

QString SoundClipsActions::ChooseListingFile() {
  if (hooks_.chooseListingFile) return hooks_.chooseListingFile();
  QFileDialog dialog(mainWindow_, QStringLiteral("Save memory listing"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("CSV-File (*.csv)"));
  // Added to a name typed without an extension: accepting the preset "memory" gives a path ending
  // in memory.csv.
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  dialog.selectFile(QStringLiteral("memory"));
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

// Needs no selection: it gathers the slot and the displayed duration of each top-level row, in the
// order the list shows them.
void SoundClipsActions::SaveListing() {
  const QString file = ChooseListingFile();
  if (file.isEmpty()) return;
  std::vector<ListedClip> clips;
  clips.reserve(static_cast<std::size_t>(list_.topLevelItemCount()));
  for (int row = 0, count = list_.topLevelItemCount(); row < count; ++row) {
    const QTreeWidgetItem* item = list_.topLevelItem(row);
    clips.push_back({SoundClipsList::SlotOfItem(*item), item->text(SoundClipsList::kDurationColumn).toStdString()});
  }
  // The path is converted inside the guarded command, so an exception from that step is shown as
  // well.
  Guarded([&] { editor_.SaveListing(LocalPath(file).string(), clips); });
}

void SoundClipsActions::OpenQuickSearch(const QString& typed) {
  JumpToFingerprint search(list_, typed, mainWindow_);
  if (hooks_.runSearch) {
    hooks_.runSearch(search);
  } else {
    search.exec();
  }
  const std::optional<int> slot = search.ChosenSlot();
  if (!slot) return;
  QTreeWidgetItem* item = list_.FindSlot(*slot);
  if (item == nullptr) return;
  // Making the item current also selects it, so the commands that use SelectedItem now act on it.
  // With the focus back on the list, the next Enter or Delete reaches the event filter.
  list_.setCurrentItem(item);
  list_.setFocus(Qt::OtherFocusReason);
  list_.scrollToItem(item);
}

// Returning true keeps a key from the list; keys not handled here go on to it.
bool SoundClipsActions::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &list_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ShowProperties();
      return true;
    case Qt::Key_Delete:
      // Only Shift is tested, so Delete with Ctrl alone still takes the remove path and its
      // question.
      if (key->modifiers() & Qt::ShiftModifier) {
        DeleteSelected();
      } else {
        RemoveSelected(true);
      }
      return true;
    default:
      break;
  }
  const QString text = key->text();
  const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
  // Shift is allowed, so "A" opens the search, while Ctrl+A stays with the list. Arrow and
  // function keys carry no text and fail the length test.
  if (plain && text.size() == 1 && IsSearchCharacter(text[0])) {
    // The key itself is swallowed: the list's own type-ahead would move the
    // selection under the search window.
    OpenQuickSearch(text);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kaz::ui
