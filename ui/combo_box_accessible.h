#pragma once
// ComboBoxAccessible: what a screen reader finds for a drop-down list. The
// toolkit names a drop-down list after its current entry on this platform
// and leaves its label to a relation that not every screen reader follows,
// so "Engine task priority" was spoken as "low". Here the list is named by
// its accessible name or else by the label whose buddy it is (without the
// mnemonic's "&"); its value is the current entry. Only a list without
// either keeps the current entry as its name. Everything else — the popup
// list as its child, the "open" action, focus and states — is as for any
// drop-down list.
//
// Install() registers it for every drop-down list of the program, the
// toolkit's dialogs included; the dialogs with lists call it.
//
// Thread rule: window thread only.
#include <QAccessibleWidget>

class QComboBox;

namespace kaz::ui {

class ComboBoxAccessible : public QAccessibleWidget {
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

 private:
  QComboBox* Combo() const;
  QString CurrentText() const;
};

}  // namespace kaz::ui
