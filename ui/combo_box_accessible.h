#pragma once
// ComboBoxAccessible: what a screen reader finds for a drop-down list. The
// toolkit names a drop-down list after its current entry on this platform
// and leaves its label to a relation that not every screen reader follows,
// so "Engine task priority" was spoken as "low". Here the list is named by
// its accessible name or else by the label whose buddy it is (without the
// mnemonic's "&"); only a list without either keeps the current entry as
// its name. The current entry is the list's value and, read-only, its text
// (screen readers on this desktop read a drop-down list's entry as its
// text), and a change of entry is reported as a change of both (the value's
// by the list itself). Everything
// else — the popup list as its child, the "open" action, focus and states —
// is as for any drop-down list.
//
// Install() registers it for every drop-down list of the program, the
// toolkit's dialogs included; the dialogs with lists call it.
//
// Thread rule: window thread only.
#include <QAccessibleWidget>

class QComboBox;

namespace kaz::ui {

class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ComboBoxAccessible(QComboBox* combo);

  // Registers the interface with the toolkit for every QComboBox; further
  // calls do nothing.
  static void Install();

  QString text(QAccessible::Text kind) const override;
  QAccessible::State state() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;
  QStringList keyBindingsForAction(const QString& actionName) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleTextInterface: the current entry, read-only, without a
  // cursor or a selection.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 private:
  QComboBox* Combo() const;
  QString CurrentText() const;

  // The entry last reported to screen readers.
  QString reported_;
};

}  // namespace kaz::ui
