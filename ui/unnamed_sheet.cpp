/*
 * Keeps a three-column list in step with a service's unnamed clips and turns clicks, keys and menu
 * choices into play, name and delete requests. A row carries its clip's id in the name cell's user
 * data, and commands work from that id because a row can go while a dialog is open. Changes travel
 * in a circle: a command asks the service, and the service's clipsChanged brings Refresh, which
 * alone adds, moves and removes rows. Attach must come before any command has an effect, and
 * Detach undoes it. UpdateControls derives the state of buttons and actions from the attached
 * services, the selection and the playback.
 */
#include "ui/unnamed_sheet.h"

#include <QAccessible>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>
#include <utility>
#include <vector>

#include "app/preview_playback.h"
#include "app/tolvane_service.h"
#include "common/activity_sink.h"
#include "common/play_time.h"
#include "discover/unnamed_clips.h"
#include "ui/fingerprint_properties.h"
#include "ui/report_view.h"

namespace kaz::ui {

const QString UnnamedSheet::kDeleteQuestion = QStringLiteral("Permanently remove this unnamed fingerprint?");

// Only the second literal goes through arg, and the name is put in once, so a percent sign in it
// stays as typed. A clip called Jingle 4 gives the question, a line break and "Jingle 4" in
// quotes.
QString UnnamedSheet::DeleteQuestion(const QString& name) {
  return kDeleteQuestion + QStringLiteral("\n\"%1\"").arg(name);
}

QString UnnamedSheet::Caption(int count) { return tr("Unnamed (%1)").arg(count); }

QString UnnamedSheet::HeardText(int heard) {
  return heard == 1 ? tr("heard once") : tr("heard %1 times").arg(heard);
}

// caption_ starts as the caption for zero rows, so a first Refresh that finds no clips does not
// call the caption receiver. The menu has no parent widget and belongs to menu_ alone.
UnnamedSheet::UnnamedSheet(QWidget* dialogParent, QWidget* parent)
    : QWidget(parent), dialogParent_(dialogParent), caption_(Caption(0)), menu_(std::make_unique<QMenu>()) {
  auto* layout = new QVBoxLayout(this);
  auto* previewRow = new QHBoxLayout;
  previewRow->addWidget(new QLabel(tr("Play captured preview"), this));
  play_ = new QToolButton(this);
  play_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  play_->setAccessibleName(tr("Play"));
  play_->setToolTip(tr("Play the captured preview of the selected clip"));
  stop_ = new QToolButton(this);
  stop_->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  stop_->setAccessibleName(tr("Stop"));
  stop_->setToolTip(tr("Stop the preview"));
  previewRow->addWidget(play_);
  previewRow->addWidget(stop_);
  previewRow->addStretch(1);
  layout->addLayout(previewRow);

  list_ = new QTreeWidget(this);
  list_->setColumnCount(3);
  list_->setHeaderLabels({tr("Temporary fingerprint name"), tr("Duration"), tr("Heard")});
  list_->headerItem()->setTextAlignment(kHeardColumn, Qt::AlignRight | Qt::AlignVCenter);
  ShowAsReport(*list_);
  QHeaderView* columns = list_->header();
  // A tree's header stretches its last section by default, which would override the fixed width of
  // the Heard column; the name column is to take the spare room instead.
  columns->setStretchLastSection(false);
  columns->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  columns->setSectionResizeMode(kDurationColumn, QHeaderView::Fixed);
  columns->setSectionResizeMode(kHeardColumn, QHeaderView::Fixed);
  columns->resizeSection(kDurationColumn, kDurationColumnWidth);
  columns->resizeSection(kHeardColumn, kHeardColumnWidth);
  list_->setAccessibleName(tr("Unnamed"));
  list_->setAccessibleDescription(
      tr("Sound clips heard more than once that no fingerprint knows. Enter plays the captured preview, "
         "F2 names the clip, Delete removes it."));
  layout->addWidget(list_, 1);

  playAction_ = menu_->addAction(tr("&Play preview"));
  renameAction_ = menu_->addAction(tr("&Rename..."));
  deleteAction_ = menu_->addAction(tr("&Delete"));
  connect(menu_.get(), &QMenu::aboutToShow, this, &UnnamedSheet::UpdateControls);
  connect(playAction_, &QAction::triggered, this, &UnnamedSheet::PlaySelected);
  connect(renameAction_, &QAction::triggered, this, &UnnamedSheet::RenameSelected);
  connect(deleteAction_, &QAction::triggered, this, &UnnamedSheet::DeleteSelected);
  connect(play_, &QToolButton::clicked, this, &UnnamedSheet::PlaySelected);
  connect(stop_, &QToolButton::clicked, this, &UnnamedSheet::StopPreview);

  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateControls();
    // A scrolling view reports the click in its viewport's coordinates, so the viewport does the
    // mapping; mapping from the list itself would be off by the header's height.
    menu_->popup(list_->viewport()->mapToGlobal(at));
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &UnnamedSheet::PlaySelected);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &UnnamedSheet::UpdateControls);
  // The keys go to the list while it has the focus, so the sheet watches them there; eventFilter
  // compares against list_.
  list_->installEventFilter(this);

  UpdateControls();
}

// The child widgets outlive this body, as QWidget's destructor deletes them. The filter and the
// connections are therefore dropped here, while the sheet's own members still exist to serve a
// late event or signal.
UnnamedSheet::~UnnamedSheet() {
  list_->removeEventFilter(this);
  Detach();
}

// Detaching first lets a second Attach replace the services without doubling the connections.
// After this call playback_ is non-null for as long as services_ is set, which PlaySelected relies
// on.
void UnnamedSheet::Attach(Services services) {
  Detach();
  // Services holds references, which cannot be reassigned, so the value is constructed anew in the
  // optional.
  services_.emplace(std::move(services));
  playback_ = services_->playback;
  if (playback_ == nullptr) {
    // The sheet's own playback is made once, when first needed, and kept across Detach for the
    // next Attach.
    if (!ownPlayback_) ownPlayback_ = std::make_unique<PreviewPlayback>();
    playback_ = ownPlayback_.get();
  }
  connections_.push_back(connect(&services_->tolvane, &TolvaneService::clipsChanged, this, &UnnamedSheet::Refresh));
  connections_.push_back(connect(playback_, &PreviewPlayback::started, this, &UnnamedSheet::UpdateControls));
  connections_.push_back(connect(playback_, &PreviewPlayback::stopped, this, &UnnamedSheet::OnPlaybackStopped));
  // The service may have read its list before this: it told nobody then.
  Refresh();
}

// The order matters: the preview is stopped while playback_ and the connections still stand, so
// the stop is handled as usual, and the services are released only afterwards. Rows stay listed,
// but their controls go off because services_ is empty. Without an Attach before it this does
// nothing.
void UnnamedSheet::Detach() {
  if (!services_) return;
  StopPreview();
  for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
  connections_.clear();
  services_.reset();
  playback_ = nullptr;
  UpdateControls();
}

void UnnamedSheet::SetCaptionReceiver(std::function<void(QString)> receiver) {
  captionReceiver_ = std::move(receiver);
}

void UnnamedSheet::AnnounceTabText(QTabBar& tabs, int index) {
  QAccessibleEvent changed(&tabs, QAccessible::NameChanged);
  changed.setChild(index);
  Announce(changed);
}

void UnnamedSheet::Announce(QAccessibleEvent& event) {
  if (updater_) {
    updater_(event);
  } else {
    QAccessible::updateAccessibility(&event);
  }
}

int UnnamedSheet::IdOfItem(const QTreeWidgetItem& item) { return item.data(kNameColumn, Qt::UserRole).toInt(); }

QTreeWidgetItem* UnnamedSheet::FindId(int id) const {
  for (int row = 0, count = list_->topLevelItemCount(); row < count; ++row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (IdOfItem(*item) == id) return item;
  }
  return nullptr;
}

// Null when nothing is selected. The current row does not count: a list can have a current row
// with no selection.
QTreeWidgetItem* UnnamedSheet::SelectedItem() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

// Drops the rows whose clips are gone, then walks the clips in order so that after step n rows 0
// to n match clips 0 to n. With rows 3, 4, 8 and clips 3, 5, 8, row 4 goes, 5 is inserted at index
// 1, and 8 is found already at index 2. Without services the clip list is empty and so the sheet
// empties too.
void UnnamedSheet::Refresh() {
  const std::vector<UnnamedClip> clips = services_ ? services_->tolvane.Unnamed() : std::vector<UnnamedClip>{};
  std::set<int> ids;
  for (const UnnamedClip& clip : clips) ids.insert(clip.id);
  // A preview must not play on for a clip that is gone. Zero means no preview, so it is not looked
  // up.
  if (playingId_ != 0 && ids.count(playingId_) == 0) StopPreview();

  // The rows are changed in place rather than made anew: the selection, the
  // current row and the scroll position stay with their clips, and a screen
  // reader is told only of the rows that are new.
  for (int row = list_->topLevelItemCount() - 1; row >= 0; --row) {
    // Going from the last row up keeps the indexes still to be visited valid. Taking an item out
    // hands its ownership over, hence the delete.
    if (ids.count(IdOfItem(*list_->topLevelItem(row))) == 0) delete list_->takeTopLevelItem(row);
  }
  std::vector<int> added;
  for (int row = 0; row < static_cast<int>(clips.size()); ++row) {
    const UnnamedClip& clip = clips[static_cast<std::size_t>(row)];
    QTreeWidgetItem* item = FindId(clip.id);
    if (item == nullptr) {
      item = new QTreeWidgetItem();
      item->setData(kNameColumn, Qt::UserRole, clip.id);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
      item->setTextAlignment(kHeardColumn, Qt::AlignRight | Qt::AlignVCenter);
      list_->insertTopLevelItem(row, item);
      added.push_back(row);
    } else if (list_->indexOfTopLevelItem(item) != row) {
      // Taking an item out of the tree loses its selection and its place as current row, so both
      // are noted first. setCurrentItem can select the row as well, which is why the selection is
      // restored last.
      const bool wasCurrent = list_->currentItem() == item;
      const bool wasSelected = item->isSelected();
      list_->takeTopLevelItem(list_->indexOfTopLevelItem(item));
      list_->insertTopLevelItem(row, item);
      if (wasCurrent) list_->setCurrentItem(item);
      item->setSelected(wasSelected);
    }
    ShowClip(*item, clip);
  }

  const QString caption = Caption(list_->topLevelItemCount());
  // The receiver hears only of a changed count; a clip heard once more leaves the caption as it
  // is.
  if (caption != caption_) {
    caption_ = caption;
    if (captionReceiver_) captionReceiver_(caption_);
  }
  UpdateControls();
  // Announced last, when every row has its text. The noted indexes still hold, because each later
  // step inserts or moves rows only below the ones already placed.
  for (const int row : added) AnnounceRow(row);
}

// Serves new and existing rows alike, so a raised heard count reaches its row on the next Refresh.
// The three texts are filled in by one arg call, which does not search a name for further place
// markers; chained calls would. A count of 3 shows as 3 and is read as "heard 3 times".
void UnnamedSheet::ShowClip(QTreeWidgetItem& item, const UnnamedClip& clip) const {
  const QString name = QString::fromStdString(clip.name);
  const QString duration = QString::fromStdString(PlayTimeText(clip.seconds));
  const QString heard = HeardText(clip.heard);
  item.setText(kNameColumn, name);
  item.setText(kDurationColumn, duration);
  item.setText(kHeardColumn, QString::number(clip.heard));
  // A screen reader reads the row by its first cell: it says the whole row,
  // and the bare count says what it counts.
  item.setData(kNameColumn, Qt::AccessibleTextRole, QStringLiteral("%1, %2, %3").arg(name, duration, heard));
  item.setData(kHeardColumn, Qt::AccessibleTextRole, heard);
}

// An updater that was set gets the events even when no accessibility client is active. The row
// must already have its texts, since a reader may ask for them on the event.
void UnnamedSheet::AnnounceRow(int row) {
  // A row of a sheet that is not shown is no news: its tab's caption is.
  if ((!updater_ && !QAccessible::isActive()) || !list_->isVisible()) return;
  // The view reports inserted rows as a model change, which screen readers
  // on this desktop are not told of; a new child is. Its cells are found by
  // the view's rows, which it lays out only later by itself.
  list_->doItemsLayout();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(list_);
  QAccessibleTableInterface* table = list != nullptr ? list->tableInterface() : nullptr;
  if (table == nullptr) return;
  for (int column = 0; column < list_->columnCount(); ++column) {
    QAccessibleInterface* cell = table->cellAt(row, column);
    if (cell == nullptr) continue;
    QAccessibleEvent created(cell, QAccessible::ObjectCreated);
    Announce(created);
  }
}

// Stop follows the playback and not the selection, so a running preview can be stopped after its
// row is deselected. It can run before Attach, with playback_ null, but needs the list, buttons
// and actions to be made, so the constructor calls it last.
void UnnamedSheet::UpdateControls() {
  const bool selected = services_.has_value() && SelectedItem() != nullptr;
  for (QAction* action : {playAction_, renameAction_, deleteAction_}) action->setEnabled(selected);
  play_->setEnabled(selected);
  stop_->setEnabled(playback_ != nullptr && playback_->Playing());
}

void UnnamedSheet::PlaySelected() {
  const QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr || !services_) return;
  // Set before Play, so that a stopped signal raised inside Play finds the new id and can clear
  // it.
  playingId_ = IdOfItem(*item);
  playback_->Play(services_->tolvane.PreviewFile(playingId_));
  UpdateControls();
}

void UnnamedSheet::StopPreview() {
  playingId_ = 0;
  if (playback_ != nullptr) playback_->Stop();
  UpdateControls();
}

// Connected only between Attach and Detach, so playback_ is set here. An empty error is an
// ordinary stop and posts nothing.
void UnnamedSheet::OnPlaybackStopped(const QString& error) {
  // A stop that only makes way for the next preview leaves the play going.
  if (!playback_->Playing()) playingId_ = 0;
  if (!error.isEmpty() && services_) services_->activity.PostActivity(error.toStdString(), ActivityKind::Error, 0);
  UpdateControls();
}

bool UnnamedSheet::Ask(const QString& question) {
  if (hooks_.ask) return hooks_.ask(question);
  return QMessageBox::question(dialogParent_, QStringLiteral("KaZiderOD"), question,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void UnnamedSheet::RenameSelected() {
  const QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr) return;
  OpenNameDialog(IdOfItem(*item), item->text(kNameColumn));
}

// For a first try `typed` is the clip's present name; after a refusal it is the refused one, so
// the user can correct it. Each round looks the clip up again by id and ends quietly when it is
// gone.
void UnnamedSheet::OpenNameDialog(int id, const QString& typed) {
  if (!services_) return;
  // The clip may have gone while a refusal was being shown.
  const std::optional<UnnamedClip> clip = services_->tolvane.FindUnnamed(id);
  if (!clip) return;

  FingerprintProperties dialog(dialogParent_);
  const UnnamedClips folder(services_->tolvane.Folder() / TolvaneService::kUnnamedFolder);
  dialog.SetFileName(QString::fromStdString(folder.FingerprintFile(*clip).string()));
  dialog.SetClipName(typed);
  dialog.SetDuration(QString::fromStdString(PlayTimeText(clip->seconds)));
  if (hooks_.runNameDialog) {
    hooks_.runNameDialog(dialog);
  } else {
    dialog.exec();
  }
  // The dialog runs its own event loop, in which Detach may have come, so services_ is tested
  // again before it is used.
  if (dialog.result() != QDialog::Accepted || !services_) return;

  // Naming is a job of the program's queue, which may run it later: the
  // dialog has closed by then, so a refused name opens it again.
  const QString name = dialog.ClipName();
  // The answer may arrive after the sheet is destroyed; the guarded pointer is null then and the
  // callback does nothing. The timer has the sheet as its context, so a reopening still pending is
  // dropped with it.
  QPointer<UnnamedSheet> self(this);
  services_->name(id, name.toStdString(), [self, id, name](bool named) {
    if (named || !self) return;
    // From the event loop, not from inside the job that refused the name.
    QTimer::singleShot(0, self.data(), [sheet = self.data(), id, name] { sheet->OpenNameDialog(id, name); });
  });
}

void UnnamedSheet::DeleteSelected() {
  const QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr || !services_) return;
  // The id is copied before the question because a Refresh during the message box may delete the
  // item. The services are tested again afterwards for the same reason.
  const int id = IdOfItem(*item);
  if (!Ask(DeleteQuestion(item->text(kNameColumn)))) return;
  if (services_) services_->remove(id);
}

bool UnnamedSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
    return QWidget::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  // Enter on the numeric pad carries the keypad modifier, which must not count as one. With Ctrl,
  // Shift or Alt held the key is left to the list and the shortcuts.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier) return QWidget::eventFilter(watched, event);
  switch (key->key()) {
    case Qt::Key_F2:
      // F2 is also the main menu's "Reload all fingerprints": in this list
      // it names the clip, so the list claims it before the shortcut can.
      if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver F2 as a plain key press, which comes back
        // through this filter and reaches RenameSelected.
        event->accept();
        return true;
      }
      RenameSelected();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (event->type() == QEvent::KeyPress) {
        PlaySelected();
        // Returning true keeps the key from the list's own handling. The override event for Enter
        // and Delete is not claimed and takes the normal way.
        return true;
      }
      break;
    case Qt::Key_Delete:
      if (event->type() == QEvent::KeyPress) {
        DeleteSelected();
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kaz::ui
