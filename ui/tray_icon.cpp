#include "ui/tray_icon.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <stdexcept>
#include <utility>

namespace kaz::ui {

namespace {

// Keeps at most max UTF-16 code units, one fewer when the cut would split a
// surrogate pair: half a character would show as a replacement box.
QString Cut(const QString& text, int max) {
  if (text.size() <= max) return text;
  int keep = max;
  if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep);
}

QSystemTrayIcon::MessageIcon MessageIconOf(int iconKind) {
  switch (iconKind) {
    case 1:
      return QSystemTrayIcon::Information;
    case 2:
      return QSystemTrayIcon::Warning;
    case 3:
      return QSystemTrayIcon::Critical;
    default:
      return QSystemTrayIcon::NoIcon;
  }
}

}  // namespace

TrayIcon::TrayIcon(QObject* parent, TrayIconPlatform platform)
    : QObject(parent), platform_(std::move(platform)), native_(std::make_unique<QSystemTrayIcon>()) {
  // Queued: the click arrives inside the event handler of Qt's icon window,
  // and a receiver that hides the icon (the way back from the tray does)
  // deletes that very window.
  connect(native_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::Activated, Qt::QueuedConnection);
}

TrayIcon::~TrayIcon() {
  // The icon must leave the notification area before the menu and the
  // windows it refers to go; hiding also takes a balloon Qt drew with it.
  native_->hide();
}

void TrayIcon::SetVisible(bool visible) {
  // Qt would keep an icon asked for while no notification area exists as
  // "visible" without ever showing it, and never dock it later either; so it
  // is only asked for where it can be shown.
  if (visible && platform_.trayAvailable())
    native_->show();
  else
    native_->hide();
}

bool TrayIcon::Visible() const { return native_->isVisible() && platform_.trayAvailable(); }

void TrayIcon::SetPopupMenu(QMenu* menu) {
  popupMenu_ = menu;
  native_->setContextMenu(menu);
}

QMenu* TrayIcon::PopupMenu() const { return popupMenu_; }

void TrayIcon::SetIcon(const QIcon& icon) {
  icon_ = icon;
  native_->setIcon(icon_);
}

void TrayIcon::SetHint(const QString& hint) {
  hint_ = Cut(hint, kMaxHintLength);
  native_->setToolTip(hint_);
}

void TrayIcon::ShowIcon(bool force) {
  if (force) native_->hide();
  SetVisible(true);
  if (!Visible()) throw std::runtime_error("Error showing tray icon.");
}

void TrayIcon::HideIcon() {
  SetVisible(false);
  if (Visible()) throw std::runtime_error("Error hiding tray icon.");
}

bool TrayIcon::ShowBalloon(const QString& title, const QString& text, int iconKind, int seconds) {
  HideBalloon();
  if (!Visible() || !platform_.supportsMessages()) return false;
  platform_.showMessage(*native_, Cut(title, kMaxTitleLength), Cut(text, kMaxBalloonTextLength),
                        MessageIconOf(iconKind), seconds * 1000);
  return true;
}

bool TrayIcon::HideBalloon() {
  // Qt offers no call to withdraw a balloon. The one it draws itself is an
  // ordinary top-level window that closes (and deletes itself) the same way
  // as when the user clicks it, so that is done here.
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    if (window->inherits("QBalloonTip") && window->isVisible()) window->close();
  }
  return Visible();
}

void TrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::Trigger)
    emit OnClick();
  else if (reason == QSystemTrayIcon::DoubleClick)
    emit OnDblClick();
}

}  // namespace kaz::ui
