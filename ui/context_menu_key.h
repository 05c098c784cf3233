#pragma once
// ContextMenuKey: Shift+F10 opens the context menu of the control that has
// the keyboard focus, as the Menu key does — the list's menu for the
// activity list and the sound clips, the channel tab's "Rename channel...",
// the device list's menu, a text field's edit menu. Keyboards without a Menu
// key, and users who learnt Shift+F10, reach every context menu so.
//
// Installed on the application, it takes Shift+F10 from the focused control
// before any shortcut can, and sends that control the keyboard's context
// menu event, at the place the Menu key would use (the current item of a
// list, the cursor of a text field); a control without a menu of its own
// passes the event on to its parents like the Menu key's.
//
// Thread rule: window thread only.
#include <QObject>

class QWidget;

namespace kaz::ui {

class ContextMenuKey : public QObject {
  Q_OBJECT

 public:
  // Installs one on the running application; further calls do nothing. The
  // application owns it.
  static void Install();

  // Opens the context menu of widget as the Menu key would.
  static void OpenContextMenu(QWidget& widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ContextMenuKey(QObject* parent) : QObject(parent) {}
};

}  // namespace kaz::ui
