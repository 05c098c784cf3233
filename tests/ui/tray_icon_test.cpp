// The tray icon on a display without a notification area: the fixture plays
// the desktop's answers (is there a tray, can it show balloons) and records
// the balloons instead of showing them.
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>
#include <vector>

#include "ui/tray_icon.h"

using kaz::ui::TrayIconPlatform;
using kaz::ui::TrayIcon;

namespace {

// One recorded call of showMessage, holding the arguments as TrayIcon passed them on, so after its
// own cutting and mapping.
struct Balloon {
  QString title;
  QString text;
  QSystemTrayIcon::MessageIcon kind;
  int milliseconds;
};

// Both flags start as a desktop that can do everything; a test switches off just what it needs,
// before or after the tray is made.
struct FakeDesktop {
  bool trayAvailable = true;
  bool supportsMessages = true;
  std::vector<Balloon> balloons;

  // The lambdas capture this and read the flags at each call, so a flag changed in mid-test counts
  // at once. The desktop must therefore stay in place and outlive the TrayIcon; the tests declare
  // it first, so it is destroyed last.
  TrayIconPlatform Platform() {
    TrayIconPlatform platform;
    platform.trayAvailable = [this] { return trayAvailable; };
    platform.supportsMessages = [this] { return supportsMessages; };
    platform.showMessage = [this](QSystemTrayIcon&, const QString& title, const QString& text,
                                  QSystemTrayIcon::MessageIcon kind, int milliseconds) {
      balloons.push_back({title, text, kind, milliseconds});
    };
    return platform;
  }
};

// A new QPixmap holds undefined pixels until it is filled. Pixmaps need the running GUI
// application, so call this from within a test and not from a static initializer.
QIcon SomeIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::darkCyan);
  return QIcon(pixmap);
}

// Runs f and returns the message of the std::runtime_error it throws; empty
// when it throws nothing.
template <typename F>
QString ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

}  // namespace

class TrayIconTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this first, then calls the function of the same name without _data once for each
  // row.
  void HintKeepsAtMost63Characters_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("kept");
    // Ten digits eight times make 80 characters, so left(63) ends in "012" and a cut at another
    // place shows in the comparison.
    const QString eighty = QString::fromLatin1("0123456789").repeated(8);
    QTest::newRow("80 characters") << eighty << eighty.left(63);
    QTest::newRow("63 characters") << eighty.left(63) << eighty.left(63);
    QTest::newRow("short") << QStringLiteral("KaZiderOD") << QStringLiteral("KaZiderOD");
    // U+1F3B5 takes two UTF-16 units, the 63rd and 64th: keeping its first
    // half would show a broken character.
    const QString note = QString::fromUtf8("\xF0\x9F\x8E\xB5");
    // 62 digits, the pair and "tail" make 68 units. A plain cut at 63 would split the pair, so the
    // whole pair goes and 62 units remain, one below the limit.
    QTest::newRow("pair across the cut") << eighty.left(62) + note + QStringLiteral("tail") << eighty.left(62);
  }
  void HintKeepsAtMost63Characters() {
    QFETCH(QString, hint);
    QFETCH(QString, kept);
    FakeDesktop desktop;
    TrayIcon tray(nullptr, desktop.Platform());
    tray.SetHint(hint);
    QCOMPARE(tray.Hint(), kept);
    QCOMPARE(tray.NativeIcon().toolTip(), kept);
  }

  void ShowIconWithoutTrayRaises_data() {
    QTest::addColumn<bool>("force");
    QTest::newRow("plain") << false;
    QTest::newRow("forced") << true;
  }
  void ShowIconWithoutTrayRaises() {
    QFETCH(bool, force);
    FakeDesktop desktop;
    desktop.trayAvailable = false;
    TrayIcon tray(nullptr, desktop.Platform());
    tray.SetIcon(SomeIcon());
    // Both rows expect the same error: force does not get round a missing tray.
    QCOMPARE(ErrorOf([&] { tray.ShowIcon(force); }), QStringLiteral("Error showing tray icon."));
    QVERIFY(!tray.Visible());
    // Not left asked for: Qt would never dock an icon asked for too early.
    QVERIFY(!tray.NativeIcon().isVisible());
  }

  void VisibleFollowsTheNotificationArea() {
    FakeDesktop desktop;
    TrayIcon tray(nullptr, desktop.Platform());
    tray.SetIcon(SomeIcon());
    // A tray is there and an icon is set, yet nothing counts as visible before ShowIcon.
    QVERIFY(!tray.Visible());
    QCOMPARE(ErrorOf([&] { tray.ShowIcon(false); }), QString());
    QVERIFY(tray.Visible());
    // The tray host quits: the icon is no longer shown anywhere.
    desktop.trayAvailable = false;
    // No method of the tray ran since the flag changed, so the answer has to come from asking the
    // platform again.
    QVERIFY(!tray.Visible());
    // The area is back before hiding, so the next false comes from HideIcon and not from a missing
    // tray.
    desktop.trayAvailable = true;
    QCOMPARE(ErrorOf([&] { tray.HideIcon(); }), QString());
    QVERIFY(!tray.Visible());
    QVERIFY(!tray.NativeIcon().isVisible());
  }

  // Qt raises no signal when a tray host starts or quits: every question
  // reaches the desktop anew, whether the icon is shown or not.
  void TrayAvailableAsksTheDesktopEachTime() {
    FakeDesktop desktop;
    desktop.trayAvailable = false;
    TrayIcon tray(nullptr, desktop.Platform());
    QVERIFY(!tray.TrayAvailable());
    desktop.trayAvailable = true;
    QVERIFY(tray.TrayAvailable());
    // Shown while the tray is available, since ShowIcon would raise otherwise; the second half
    // then asks with the icon on display.
    tray.SetIcon(SomeIcon());
    tray.ShowIcon(false);
    desktop.trayAvailable = false;
    QVERIFY(!tray.TrayAvailable());
    QVERIFY(!tray.Visible());
  }

  void BalloonTextsAreCut_data() {
    QTest::addColumn<int>("iconKind");
    QTest::addColumn<int>("expectedKind");
    QTest::newRow("none") << 0 << int(QSystemTrayIcon::NoIcon);
    QTest::newRow("information") << 1 << int(QSystemTrayIcon::Information);
    QTest::newRow("warning") << 2 << int(QSystemTrayIcon::Warning);
    QTest::newRow("error") << 3 << int(QSystemTrayIcon::Critical);
    // A number outside 0 to 3 still shows its balloon, just without an icon.
    QTest::newRow("unknown") << 7 << int(QSystemTrayIcon::NoIcon);
  }
  void BalloonTextsAreCut() {
    QFETCH(int, iconKind);
    QFETCH(int, expectedKind);
    FakeDesktop desktop;
    TrayIcon tray(nullptr, desktop.Platform());
    tray.SetIcon(SomeIcon());
    tray.ShowIcon(false);
    // The letter changes at 40, so the kept 63 characters are 40 "t" and 23 "T". In the same way
    // 255 of the 300 characters of text are 200 "x" and 55 "X". Keeping the wrong end would show.
    const QString title = QStringLiteral("t").repeated(40) + QStringLiteral("T").repeated(40);
    const QString text = QStringLiteral("x").repeated(200) + QStringLiteral("X").repeated(100);
    QVERIFY(tray.ShowBalloon(title, text, iconKind, 3));
    QCOMPARE(desktop.balloons.size(), std::size_t{1});
    const Balloon& shown = desktop.balloons.front();
    QCOMPARE(shown.title, title.left(63));
    QCOMPARE(shown.text, text.left(255));
    QCOMPARE(int(shown.kind), expectedKind);
    // The timeout is given in seconds and reaches the platform in milliseconds: 3 becomes 3000.
    QCOMPARE(shown.milliseconds, 3000);
  }

  void BalloonRefused_data() {
    QTest::addColumn<bool>("showIcon");
    QTest::addColumn<bool>("supportsMessages");
    // Each row breaks one condition and leaves the other whole, so either alone must be enough to
    // refuse.
    QTest::newRow("icon not shown") << false << true;
    QTest::newRow("desktop without balloons") << true << false;
  }
  void BalloonRefused() {
    QFETCH(bool, showIcon);
    QFETCH(bool, supportsMessages);
    FakeDesktop desktop;
    desktop.supportsMessages = supportsMessages;
    TrayIcon tray(nullptr, desktop.Platform());
    tray.SetIcon(SomeIcon());
    if (showIcon) tray.ShowIcon(false);
    // A refusal is told by the return value, and nothing may reach the desktop.
    QVERIFY(!tray.ShowBalloon(QStringLiteral("Now playing"), QStringLiteral("A - B"), 1, 3));
    QVERIFY(desktop.balloons.empty());
  }

  void ClicksRaiseTheirEvents_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("doubleClicks");
    QTest::newRow("left click") << int(QSystemTrayIcon::Trigger) << 1 << 0;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << 0 << 1;
    QTest::newRow("menu") << int(QSystemTrayIcon::Context) << 0 << 0;
    QTest::newRow("middle") << int(QSystemTrayIcon::MiddleClick) << 0 << 0;
  }
  void ClicksRaiseTheirEvents() {
    QFETCH(int, reason);
    QFETCH(int, clicks);
    QFETCH(int, doubleClicks);
    FakeDesktop desktop;
    TrayIcon tray(nullptr, desktop.Platform());
    // The spies must be connected before the signal is emitted, or they would miss it.
    QSignalSpy clickSpy(&tray, &TrayIcon::OnClick);
    QSignalSpy doubleClickSpy(&tray, &TrayIcon::OnDblClick);
    // Emitting Qt's own signal stands for the user's click, so no real notification area is
    // needed.
    emit tray.NativeIcon().activated(static_cast<QSystemTrayIcon::ActivationReason>(reason));
    // Not yet: a receiver that hides the icon would delete the window whose
    // event handler is still delivering the click.
    QCOMPARE(clickSpy.count() + doubleClickSpy.count(), 0);
    // Delivers what was queued; only now may the counts change. The menu and middle click rows
    // expect both to stay at zero.
    QCoreApplication::processEvents();
    QCOMPARE(clickSpy.count(), clicks);
    QCOMPARE(doubleClickSpy.count(), doubleClicks);
  }

  void PopupMenuIsTheContextMenuAndIsNotOwned() {
    FakeDesktop desktop;
    TrayIcon tray(nullptr, desktop.Platform());
    // Made without a parent, so the test owns it and deletes it below; a tray that also deleted it
    // would free it twice.
    auto* menu = new QMenu;
    menu->addAction(QStringLiteral("&Open KaZiderOD"));
    tray.SetPopupMenu(menu);
    QCOMPARE(tray.PopupMenu(), menu);
    QCOMPARE(tray.NativeIcon().contextMenu(), menu);
    delete menu;
    // The tray must notice the deletion and answer null instead of a dangling pointer.
    QCOMPARE(tray.PopupMenu(), nullptr);
  }
};

// Makes the application object that icons and menus need before running the slots. The moc include
// that follows is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TrayIconTest)
#include "tray_icon_test.moc"
