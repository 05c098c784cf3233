#include "ui/context_menu_key.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

namespace kaz::ui {
namespace {

bool IsShiftF10(const QEvent& event) {
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  return key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier;
}

}  // namespace

void ContextMenuKey::Install() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || application->findChild<ContextMenuKey*>(QString(), Qt::FindDirectChildrenOnly)) return;
  application->installEventFilter(new ContextMenuKey(application));
}

void ContextMenuKey::OpenContextMenu(QWidget& widget) {
  if (!widget.isEnabled()) return;
  // The toolkit's own choice of place for the Menu key: the current item of
  // a list, the cursor of a text field.
  const QPoint at = widget.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget.mapToGlobal(at), Qt::NoModifier);
  QApplication::sendEvent(&widget, &menu);
}

bool ContextMenuKey::eventFilter(QObject* watched, QEvent* event) {
  // Key events reach the focused control first and then, unhandled, its
  // parents: only the focused control's own counts.
  if (!IsShiftF10(*event) || watched != QApplication::focusWidget()) return QObject::eventFilter(watched, event);
  auto* widget = static_cast<QWidget*>(watched);
  if (event->type() == QEvent::ShortcutOverride) {
    // Claimed here, the key is not taken for a shortcut (F10's "Channels
    // overview...") and arrives as a key press.
    event->accept();
    return true;
  }
  OpenContextMenu(*widget);
  return true;
}

}  // namespace kaz::ui
