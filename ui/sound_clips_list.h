#pragma once
// The "Sound clips" list of the memory overview: one item per named
// fingerprint in memory, in a report view with the columns "Fingerprint
// name" (the free width) and "Duration" (60 pixels). Whole-row selection,
// read-only, no sorting by the user; the selection stays visible when the
// list loses the focus.
//
// Items are kept in name order by the collation of the locale that was the
// default when the list was made, so "a" comes before "B" and "Ä" sits where
// the user's language puts it. Each item carries its fingerprint's slot.
//
// The fingerprint memory fills the list through ISoundClipsView. The caption
// it sets belongs to the tab that holds the list, which the owner shows
// through the caption receiver.
//
// Ownership and threads: the icons are borrowed and must outlive the list.
// Window thread only.
#include <QCollator>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <string>

#include "common/sound_clips_view.h"
#include "ui/kind_icons.h"

namespace kaz::ui {

class SoundClipsList : public QTreeWidget, public ISoundClipsView {
  Q_OBJECT

 public:
  enum Column { kNameColumn = 0, kDurationColumn = 1 };
  static constexpr int kDurationColumnWidth = 60;
  // Item data of the name column: the slot (Qt::UserRole) and whether the
  // item shows the disabled icon.
  static constexpr int kDisabledRole = Qt::UserRole + 1;

  explicit SoundClipsList(const KindIcons& icons, QWidget* parent = nullptr);

  // ISoundClipsView. Names and durations are UTF-8. A slot that is not in
  // the list is ignored by RemoveItem.
  void AddItem(int slot, const std::string& name, const std::string& duration) override;
  void RemoveItem(int slot) override;
  void ClearItems() override;
  int ItemCount() const override;
  void SetCaption(const std::string& caption) override;

  // Receives every caption set from now on; may be empty.
  void SetCaptionReceiver(std::function<void(QString)> receiver);

  // Shows the item of slot as disabled (icon 1) or enabled (icon 0); a slot
  // that is not in the list is ignored.
  void SetDisabledIcon(int slot, bool disabled);

  // Whether an item shows the disabled icon (1) rather than the enabled one.
  static bool ShowsDisabled(const QTreeWidgetItem& item);

  // Gives the item of slot the caption `name` (UTF-8) and moves it to its
  // place in name order; it stays current and selected if it was, and is
  // scrolled into view. A slot that is not in the list is ignored.
  void RenameItem(int slot, const std::string& name);

  // The item of slot, or null.
  QTreeWidgetItem* FindSlot(int slot) const;
  // The slot an item of this list was added for.
  static int SlotOfItem(const QTreeWidgetItem& item);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void KeepSelectionVisible();
  void ShowState(QTreeWidgetItem& item, bool disabled) const;
  int InsertionRow(const QString& name) const;

  const KindIcons& icons_;
  QCollator collator_;
  std::function<void(QString)> captionReceiver_;
};

}  // namespace kaz::ui
