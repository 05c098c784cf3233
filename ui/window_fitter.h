#pragma once
// WindowFitter: keeps every window of the program inside the free area of
// its screen, the toolkit's own dialogs (message boxes, file and input
// dialogs) included. Installed on the application, it sees a window's show
// event before the window reaches the screen:
// - shown for the first time, a window opens at its preferred size as far as
//   the area allows (the toolkit caps a new window at two thirds of the
//   screen, which leaves a dialog that scrolls on small screens needlessly
//   small);
// - every time, a window larger than the area is cut to it (not below its
//   minimum) and one reaching beyond the area is moved into it
//   (KeepOnScreen); once more after the window has handled its show event,
//   for windows that size themselves then (message boxes).
// Menus, tool tips and other popups are left to the toolkit.
//
// Thread rule: window thread only.
#include <QObject>

namespace kaz::ui {

class WindowFitter : public QObject {
  Q_OBJECT

 public:
  // Installs one fitter on the running application; further calls do
  // nothing. The application owns it.
  static void Install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WindowFitter(QObject* parent) : QObject(parent) {}
};

}  // namespace kaz::ui
