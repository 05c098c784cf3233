#pragma once
// TrayIcon: the program's one icon in the desktop's notification area, with
// its hint, its menu, its balloons and its clicks.
//
// Visible tells whether the icon is really shown, not merely asked for: with
// no notification area on the desktop (no tray host running) showing the
// icon leaves Visible false, which ShowIcon reports as an error for the main
// window to turn into an activity line.
//
// Balloons: where the desktop has no notification service, Qt draws the
// balloon itself as a small window beside the icon; otherwise the text goes
// to the desktop's notification service, which removes it on its own timeout.
//
// Window thread only. Destroying the component removes the icon.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QMenu;

namespace kaz::ui {

// What the component asks of the desktop, replaceable so that tests on a
// display without a notification area can play either answer.
struct TrayIconPlatform {
  // Whether a notification area exists that would take the icon.
  std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  // Whether balloons can be shown at all.
  std::function<bool()> supportsMessages = [] { return QSystemTrayIcon::supportsMessages(); };
  // Puts one balloon on the screen; title and text are already cut.
  std::function<void(QSystemTrayIcon& icon, const QString& title, const QString& text,
                     QSystemTrayIcon::MessageIcon kind, int milliseconds)>
      showMessage = [](QSystemTrayIcon& icon, const QString& title, const QString& text,
                       QSystemTrayIcon::MessageIcon kind, int milliseconds) {
        icon.showMessage(title, text, kind, milliseconds);
      };
};

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // Longest hint and balloon title kept, in UTF-16 code units; longer texts
  // are cut, one unit shorter where the cut would split a character in two.
  static constexpr int kMaxHintLength = 63;
  static constexpr int kMaxTitleLength = 63;
  // Longest balloon text kept.
  static constexpr int kMaxBalloonTextLength = 255;

  explicit TrayIcon(QObject* parent = nullptr, TrayIconPlatform platform = {});
  ~TrayIcon() override;

  // True adds the icon, false removes it. Visible() is true only while the
  // icon was asked for and a notification area holds it.
  void SetVisible(bool visible);
  bool Visible() const;
  // Whether the desktop has a notification area now (Qt raises no signal
  // when one comes or goes, so ask again when it matters).
  bool TrayAvailable() const { return platform_.trayAvailable(); }

  // The menu opened by a right click on the icon. Not owned; forgotten when
  // it is destroyed. Null for none.
  void SetPopupMenu(QMenu* menu);
  QMenu* PopupMenu() const;

  // The icon keeps its own copy; a shown icon is updated at once.
  void SetIcon(const QIcon& icon);
  const QIcon& Icon() const { return icon_; }

  // The tooltip: only the first kMaxHintLength characters are kept.
  void SetHint(const QString& hint);
  const QString& Hint() const { return hint_; }

  // With force the icon is added again even when it is shown already, which
  // docks it anew in a notification area that was restarted; without force
  // it is shown unless it is. Throws std::runtime_error("Error showing tray
  // icon.") when the icon is not visible afterwards.
  void ShowIcon(bool force);
  // Throws std::runtime_error("Error hiding tray icon.") when the icon is
  // still visible afterwards.
  void HideIcon();

  // Hides any balloon, then shows one beside the icon: title and text cut to
  // kMaxTitleLength and kMaxBalloonTextLength characters, iconKind 0 none,
  // 1 information, 2 warning, 3 error (anything else: none), shown for the
  // given seconds where the desktop honours it. Returns whether it was shown:
  // false while the icon is not visible or the desktop cannot show balloons.
  bool ShowBalloon(const QString& title, const QString& text, int iconKind, int seconds);
  // Removes a balloon that Qt drew itself. A balloon handed to the desktop's
  // notification service cannot be withdrawn through Qt; it leaves on its
  // own timeout, so nothing is sent in its place (an empty notification
  // would show as a blank one). Returns whether the icon is visible, the
  // condition under which a balloon can be up at all.
  bool HideBalloon();

  // The underlying icon, for tests that play the desktop's click messages.
  QSystemTrayIcon& NativeIcon() { return *native_; }

 signals:
  // Both are raised from the event loop once the desktop's click message has
  // been handled, so a receiver may hide or destroy the icon. Receivers must
  // not throw.
  // A left click on the icon.
  void OnClick();
  // A left double click on the icon (its first click usually raised
  // OnClick already).
  void OnDblClick();

 private:
  void Activated(QSystemTrayIcon::ActivationReason reason);

  TrayIconPlatform platform_;
  std::unique_ptr<QSystemTrayIcon> native_;
  QPointer<QMenu> popupMenu_;
  QIcon icon_;
  QString hint_;
};

}  // namespace kaz::ui
