#include "ui/sound_clips_list.h"

#include <QEvent>
#include <QHeaderView>
#include <QPalette>

#include "ui/report_view.h"

namespace kaz::ui {

SoundClipsList::SoundClipsList(const KindIcons& icons, QWidget* parent) : QTreeWidget(parent), icons_(icons) {
  setAccessibleName(QStringLiteral("Sound clips"));
  setColumnCount(2);
  setHeaderLabels({QStringLiteral("Fingerprint name"), QStringLiteral("Duration")});
  ShowAsReport(*this);

  QHeaderView* columns = header();
  columns->setStretchLastSection(false);
  columns->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  columns->setSectionResizeMode(kDurationColumn, QHeaderView::Fixed);
  columns->resizeSection(kDurationColumn, kDurationColumnWidth);

  KeepSelectionVisible();
}

void SoundClipsList::AddItem(int slot, const std::string& name, const std::string& duration) {
  auto* item = new QTreeWidgetItem();
  const QString caption = QString::fromStdString(name);
  item->setText(kNameColumn, caption);
  item->setText(kDurationColumn, QString::fromStdString(duration));
  item->setIcon(kNameColumn, icons_.KindIcon(KindIcons::kEnabledFingerprint));
  item->setData(kNameColumn, Qt::UserRole, slot);
  item->setData(kNameColumn, kDisabledRole, false);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
  // One insertion at its place: loading a folder adds thousands of items one
  // by one, and sorting the whole list after each would make that quadratic
  // in comparisons.
  insertTopLevelItem(InsertionRow(caption), item);
}

void SoundClipsList::RemoveItem(int slot) { delete FindSlot(slot); }

void SoundClipsList::ClearItems() { clear(); }

int SoundClipsList::ItemCount() const { return topLevelItemCount(); }

void SoundClipsList::SetCaption(const std::string& caption) {
  if (captionReceiver_) captionReceiver_(QString::fromStdString(caption));
}

void SoundClipsList::SetCaptionReceiver(std::function<void(QString)> receiver) {
  captionReceiver_ = std::move(receiver);
}

void SoundClipsList::SetDisabledIcon(int slot, bool disabled) {
  QTreeWidgetItem* item = FindSlot(slot);
  if (item == nullptr) return;
  ShowState(*item, disabled);
}

bool SoundClipsList::ShowsDisabled(const QTreeWidgetItem& item) {
  return item.data(kNameColumn, kDisabledRole).toBool();
}

void SoundClipsList::ShowState(QTreeWidgetItem& item, bool disabled) const {
  item.setIcon(kNameColumn,
               icons_.KindIcon(disabled ? KindIcons::kDisabledFingerprint : KindIcons::kEnabledFingerprint));
  item.setData(kNameColumn, kDisabledRole, disabled);
  // The icon is the only sign of the state, and a screen reader cannot see it.
  item.setData(kNameColumn, Qt::AccessibleTextRole,
               disabled ? QVariant(item.text(kNameColumn) + QStringLiteral(", disabled")) : QVariant());
}

void SoundClipsList::RenameItem(int slot, const std::string& name) {
  QTreeWidgetItem* item = FindSlot(slot);
  if (item == nullptr) return;
  const bool wasCurrent = currentItem() == item;
  const bool wasSelected = item->isSelected();
  takeTopLevelItem(indexOfTopLevelItem(item));
  const QString caption = QString::fromStdString(name);
  item->setText(kNameColumn, caption);
  ShowState(*item, ShowsDisabled(*item));
  insertTopLevelItem(InsertionRow(caption), item);
  if (wasCurrent) setCurrentItem(item);
  item->setSelected(wasSelected);
  scrollToItem(item);
}

QTreeWidgetItem* SoundClipsList::FindSlot(int slot) const {
  for (int row = 0, count = topLevelItemCount(); row < count; ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (SlotOfItem(*item) == slot) return item;
  }
  return nullptr;
}

int SoundClipsList::SlotOfItem(const QTreeWidgetItem& item) { return item.data(kNameColumn, Qt::UserRole).toInt(); }

void SoundClipsList::changeEvent(QEvent* event) {
  QTreeWidget::changeEvent(event);
  // A new application palette brings new active colours; the inactive ones
  // must follow them.
  if (event->type() == QEvent::PaletteChange) KeepSelectionVisible();
}

void SoundClipsList::KeepSelectionVisible() {
  // Styles draw the selection of an unfocused view in the inactive colours,
  // often so pale that the user loses sight of the chosen clip while working
  // in another control.
  const QPalette current = palette();
  // Only the two inactive roles are set, so that every other colour keeps
  // following the application's palette.
  QPalette colours;
  bool changed = false;
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    const QColor active = current.color(QPalette::Active, role);
    if (current.color(QPalette::Inactive, role) != active) changed = true;
    colours.setColor(QPalette::Inactive, role, active);
  }
  // Only a real change is set: setting the palette sends the change event
  // that calls this again.
  if (changed) setPalette(colours);
}

int SoundClipsList::InsertionRow(const QString& name) const {
  // After any equal names, so that items of the same name keep the order in
  // which they came.
  int low = 0;
  int high = topLevelItemCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (collator_.compare(name, topLevelItem(middle)->text(kNameColumn)) < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

}  // namespace kaz::ui
