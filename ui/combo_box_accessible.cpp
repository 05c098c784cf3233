/*
 * Gives screen readers a name, a value, states, children and actions for a drop-down list. A
 * factory registered once with the toolkit builds the interface, and what it answers about the
 * entry is read from the list at the time of the question. One copy of the entry is kept, so that
 * a change can be announced with both the old and the new text. The child methods share one
 * numbering: the popup view is 0 and, in an editable list, the edit field is 1.
 */
#include "ui/combo_box_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <mutex>

namespace kaz::ui {
namespace {

// The toolkit asks with the object's class name and then with those of its base classes, so the
// exact match also reaches subclasses of QComboBox when the walk gets to that name.
QAccessibleInterface* ComboBoxFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(QComboBox::staticMetaObject.className())) return nullptr;
  auto* combo = qobject_cast<QComboBox*>(object);
  return combo != nullptr ? new ComboBoxAccessible(combo) : nullptr;
}

}  // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox* combo)
    : QAccessibleWidget(combo, QAccessible::ComboBox), reported_(CurrentText()) {
  // The interface lives as long as the list (the toolkit's cache frees it
  // with the list), and the connection ends with the list.
  QObject::connect(combo, &QComboBox::currentTextChanged, combo, [this](const QString& entry) {
    if (entry == reported_) return;
    // The list itself reports the new value; the text is this interface's.
    QAccessibleTextUpdateEvent text(object(), 0, reported_, entry);
    QAccessible::updateAccessibility(&text);
    // Kept as the old text of the next event: after "low" became "high", a change to "idle"
    // reports "high" as removed at offset 0.
    reported_ = entry;
  });
}

void ComboBoxAccessible::Install() {
  // The factory list is process-wide; the newest factory is asked first, so
  // this one comes before the toolkit's own.
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(&ComboBoxFactory); });
}

QComboBox* ComboBoxAccessible::Combo() const { return static_cast<QComboBox*>(object()); }

QString ComboBoxAccessible::CurrentText() const {
  const QComboBox* combo = Combo();
  return combo->isEditable() && combo->lineEdit() != nullptr ? combo->lineEdit()->text() : combo->currentText();
}

QString ComboBoxAccessible::text(QAccessible::Text kind) const {
  switch (kind) {
    case QAccessible::Name: {
      // The widget's own name, else its label's.
      const QString name = QAccessibleWidget::text(QAccessible::Name).trimmed();
      // A name of blanks alone counts as none after the trimming.
      return name.isEmpty() ? CurrentText() : name;
    }
    case QAccessible::Value:
      return CurrentText();
    default:
      return QAccessibleWidget::text(kind);
  }
}

QAccessible::State ComboBoxAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.expandable = true;
  state.hasPopup = true;
  state.expanded = Combo()->view() != nullptr && Combo()->view()->isVisible();
  state.editable = Combo()->isEditable();
  return state;
}

int ComboBoxAccessible::childCount() const { return Combo()->isEditable() ? 2 : 1; }

QAccessibleInterface* ComboBoxAccessible::child(int index) const {
  if (index == 0) return QAccessible::queryAccessibleInterface(Combo()->view());
  if (index == 1 && Combo()->isEditable()) return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
  return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (child == nullptr) return -1;
  if (child->object() == Combo()->view()) return 0;
  if (Combo()->isEditable() && child->object() == Combo()->lineEdit()) return 1;
  return -1;
}

QAccessibleInterface* ComboBoxAccessible::childAt(int x, int y) const {
  const QLineEdit* edit = Combo()->isEditable() ? Combo()->lineEdit() : nullptr;
  // The point is in screen coordinates, hence the mapping; the popup view is not tested, so a hit
  // elsewhere gives null.
  if (edit != nullptr && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y)) return child(1);
  return nullptr;
}

QStringList ComboBoxAccessible::actionNames() const {
  return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString& actionName) {
  if (actionName != showMenuAction() && actionName != pressAction()) {
    QAccessibleWidget::doAction(actionName);
    return;
  }
  // Both actions toggle, by the same visibility test that state() reports as expanded.
  if (Combo()->view() != nullptr && Combo()->view()->isVisible()) {
    Combo()->hidePopup();
  } else {
    Combo()->showPopup();
  }
}

void* ComboBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The cast picks the second base class, whose address differs from that of the first; a plain
  // this would be the wrong pointer for the caller once its type is lost in the void*.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

void ComboBoxAccessible::selection(int, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = 0;
}

QString ComboBoxAccessible::text(int startOffset, int endOffset) const {
  const QString entry = CurrentText();
  // A start equal to the length is allowed and gives an empty text, and mid() cuts an end that is
  // too large: with "low", 1 to 9 gives "ow", while a start of 4 is refused.
  if (startOffset < 0 || endOffset < startOffset || startOffset > entry.size()) return {};
  return entry.mid(startOffset, endOffset - startOffset);
}

int ComboBoxAccessible::characterCount() const { return static_cast<int>(CurrentText().size()); }

QRect ComboBoxAccessible::characterRect(int) const { return {}; }

int ComboBoxAccessible::offsetAtPoint(const QPoint&) const { return -1; }

QString ComboBoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = offset;
  *endOffset = offset;
  return {};
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString& actionName) const {
  if (actionName == showMenuAction() || actionName == pressAction())
    return {QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText)};
  return QAccessibleWidget::keyBindingsForAction(actionName);
}

}  // namespace kaz::ui
