// tray_probe: the main window's tray on a real X server with a real tray
// host. It plays the program's tray round trip — "&Minimize to system tray",
// the tray menu, a "Now playing" balloon as the engine asks for it, a click
// back to the window, and the menu's "&Open KaZiderOD" — printing one PASS or
// FAIL line per check, and saves two screenshots: the icon with its balloon,
// and the icon's menu open.
//
// Usage: tray_probe <balloon.png> <menu.png>. Exit status 0 when every check
// passed.
//
// tray_probe --no-tray <minimised.png> plays the same X server before a tray
// host runs: the window says once that there is no tray, "&Minimize to
// system tray" leaves it minimised on the taskbar instead of hidden, and the
// preferences' tray box is disabled with its reason; the screenshot shows
// the window after the minimise (without a window manager nothing iconifies
// it).
//
// The clicks are Qt mouse events delivered to the icon's own window, so they
// take the same way through Qt as the tray host's forwarded clicks.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

#include <QTemporaryDir>
#include <memory>

#include "app/activity_log.h"
#include "app/idle_capture_source.h"
#include "app/live_listening.h"
#include "ui/main_window.h"
#include "ui/preferences_dialog.h"
#include "ui/tray_icon.h"

namespace {

int failures = 0;

void Check(bool ok, const QString& what) {
  std::printf("%s: %s\n", ok ? "PASS" : "FAIL", qPrintable(what));
  std::fflush(stdout);
  if (!ok) ++failures;
}

void Note(const QString& what) {
  std::printf("INFO: %s\n", qPrintable(what));
  std::fflush(stdout);
}

// Qt's own window that the tray host embeds (the XEmbed tray protocol);
// null when Qt went through a desktop notification service instead.
QWidget* EmbeddedIconWindow() {
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows)
    if (window->objectName() == QLatin1String("QSystemTrayIconSys") && window->isVisible()) return window;
  return nullptr;
}

QWidget* BalloonWindow() {
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows)
    if (window->inherits("QBalloonTip") && window->isVisible()) return window;
  return nullptr;
}

QString Describe(const QRect& r) {
  return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

QRect GlobalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

QImage Grab() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

const char kNoTrayLine[] =
    "No system tray was found on this desktop: the window is minimized to the taskbar instead of the tray.";

int NoTrayLines(kaz::ui::MainWindow& window) {
  QCoreApplication::processEvents();
  int count = 0;
  for (const kaz::ActivityLine& line : window.Activity().Lines()) count += line.text == kNoTrayLine ? 1 : 0;
  return count;
}

// The preferences' "&Minimize to System Tray instead of Taskbar" box.
const QCheckBox* TrayBox(kaz::ui::MainWindow& window) {
  return window.Preferences() ? window.Preferences()->findChild<QCheckBox*>(QStringLiteral("CheckBoxTray")) : nullptr;
}

int RunWithoutTray(const QString& shotPath) {
  Check(!QSystemTrayIcon::isSystemTrayAvailable(), QStringLiteral("no notification area before the tray host"));
  QTemporaryDir settings;
  kaz::ui::MainWindow::Environment environment;
  environment.settingsFile = settings.filePath(QStringLiteral("KaZiderOD.conf"));
  environment.captureSource = [] { return std::make_unique<kaz::IdleCaptureSource>(); };
  kaz::ui::MainWindow mainWindow(environment);
  mainWindow.StartUp({});
  mainWindow.show();
  Check(QTest::qWaitForWindowExposed(&mainWindow), QStringLiteral("main window shown"));
  Check(NoTrayLines(mainWindow) == 1, QStringLiteral("the activity list says there is no tray"));
  const QCheckBox* box = TrayBox(mainWindow);
  Check(box != nullptr && !box->isEnabled() && box->toolTip() == QStringLiteral("This desktop has no system tray."),
        QStringLiteral("the preferences' tray box is disabled with its reason"));

  mainWindow.MinimizeToTray();
  QTest::qWait(500);
  Check(mainWindow.isMinimized(), QStringLiteral("\"&Minimize to system tray\": minimised"));
  Check(mainWindow.isVisible(), QStringLiteral("\"&Minimize to system tray\": not hidden"));
  Check(!mainWindow.Tray()->Visible(), QStringLiteral("no tray icon asked for"));
  Check(NoTrayLines(mainWindow) == 1, QStringLiteral("said once"));
  Check(Grab().save(shotPath), QStringLiteral("screenshot saved to ") + shotPath);
  mainWindow.close();
  std::printf("%d check(s) failed\n", failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--no-tray") return RunWithoutTray(QString::fromLocal8Bit(argv[2]));
  if (argc < 3) {
    std::fprintf(stderr, "usage: tray_probe <balloon.png> <menu.png>\n");
    return 2;
  }
  const QString balloonShotPath = QString::fromLocal8Bit(argv[1]);
  const QString menuShotPath = QString::fromLocal8Bit(argv[2]);
  Note(QStringLiteral("platform %1").arg(QGuiApplication::platformName()));

  Check(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000),
        QStringLiteral("a notification area is available"));

  QTemporaryDir settings;
  kaz::ui::MainWindow::Environment environment;
  environment.settingsFile = settings.filePath(QStringLiteral("KaZiderOD.conf"));
  environment.captureSource = [] { return std::make_unique<kaz::IdleCaptureSource>(); };
  kaz::ui::MainWindow mainWindow(environment);
  mainWindow.StartUp({});
  mainWindow.show();
  Check(QTest::qWaitForWindowExposed(&mainWindow), QStringLiteral("main window shown"));

  QMenu& menu = *mainWindow.TrayMenu();
  kaz::ui::TrayIcon& tray = *mainWindow.Tray();
  Check(tray.Hint() == QStringLiteral("KaZiderOD"), QStringLiteral("the tray hint is KaZiderOD"));
  Check(NoTrayLines(mainWindow) == 0, QStringLiteral("nothing said about a missing tray"));
  const QCheckBox* trayBox = TrayBox(mainWindow);
  Check(trayBox != nullptr && trayBox->isEnabled() && trayBox->toolTip().isEmpty(),
        QStringLiteral("the preferences' tray box can be chosen"));

  // The window's way back from the tray counts as a restore once it shows.
  int restores = 0;
  QObject::connect(&tray, &kaz::ui::TrayIcon::OnClick, [&] { ++restores; });
  QObject::connect(menu.actions().first(), &QAction::triggered, [&] { ++restores; });

  auto minimiseToTray = [&](const QString& round) {
    mainWindow.MinimizeToTray();
    Check(QTest::qWaitFor([&] { return tray.Visible(); }, 3000), round + QStringLiteral(": icon visible"));
    Check(QTest::qWaitFor([&] { return !mainWindow.isVisible(); }, 3000),
          round + QStringLiteral(": main window hidden"));
    QWidget* icon = nullptr;
    const bool found = QTest::qWaitFor([&] { return (icon = EmbeddedIconWindow()) != nullptr; }, 5000);
    Check(found && QTest::qWaitForWindowExposed(icon),
          round + QStringLiteral(": icon embedded in the tray host"));
    return icon;
  };

  // Round 1: to the tray, a balloon, the menu, then a left click back.
  QWidget* icon = minimiseToTray(QStringLiteral("round 1"));
  if (icon == nullptr) {
    std::printf("%d check(s) failed\n", failures);
    return 1;
  }
  // Let the tray host lay the icon out and Qt paint it.
  QTest::qWait(500);
  const QRect iconRect = GlobalRect(icon);
  Note(QStringLiteral("icon %1").arg(Describe(iconRect)));
  // The root window is black; the program's icon is not.
  const QColor atIcon = Grab().pixelColor(iconRect.center());
  Check(atIcon != QColor(Qt::black), QStringLiteral("the icon is drawn in the tray (pixel %1)").arg(atIcon.name()));

  const bool supportsMessages = QSystemTrayIcon::supportsMessages();
  // The engine's "show balloon" request, as its action queue delivers it.
  emit mainWindow.Live()->Actions().showBalloon(QStringLiteral("Now playing"), QStringLiteral("Some Band - Great Tune"));
  Note(QStringLiteral("supportsMessages %1").arg(supportsMessages));
  if (supportsMessages) {
    QWidget* balloon = nullptr;
    Check(QTest::qWaitFor([&] { return (balloon = BalloonWindow()) != nullptr; }, 3000),
          QStringLiteral("the balloon shows beside the icon"));
    if (balloon != nullptr) Note(QStringLiteral("balloon %1").arg(Describe(balloon->geometry())));
  }
  QTest::qWait(300);
  Check(Grab().save(balloonShotPath), QStringLiteral("screenshot saved to ") + balloonShotPath);
  if (supportsMessages) {
    tray.HideBalloon();
    Check(QTest::qWaitFor([] { return BalloonWindow() == nullptr; }, 3000),
          QStringLiteral("HideBalloon removes the balloon"));
  }

  QTest::mouseClick(icon, Qt::RightButton, Qt::NoModifier, icon->rect().center());
  Check(QTest::qWaitFor([&] { return menu.isVisible(); }, 3000), QStringLiteral("right click opens the tray menu"));
  Note(QStringLiteral("menu %1").arg(Describe(menu.geometry())));
  QTest::qWait(300);
  Check(Grab().save(menuShotPath), QStringLiteral("screenshot saved to ") + menuShotPath);
  QTest::keyClick(&menu, Qt::Key_Escape);
  Check(QTest::qWaitFor([&] { return !menu.isVisible(); }, 3000), QStringLiteral("Escape closes the tray menu"));

  QTest::mouseClick(icon, Qt::LeftButton, Qt::NoModifier, icon->rect().center());
  Check(QTest::qWaitFor([&] { return restores == 1; }, 3000), QStringLiteral("left click raises OnClick"));
  Check(QTest::qWaitForWindowExposed(&mainWindow), QStringLiteral("click: main window back"));
  Check(!tray.Visible(), QStringLiteral("click: icon hidden"));
  Check(QTest::qWaitFor([] { return EmbeddedIconWindow() == nullptr; }, 3000),
        QStringLiteral("click: icon gone from the tray host"));

  // Round 2: back through the menu's "&Open KaZiderOD".
  icon = minimiseToTray(QStringLiteral("round 2"));
  if (icon != nullptr) {
    QTest::mouseClick(icon, Qt::RightButton, Qt::NoModifier, icon->rect().center());
    Check(QTest::qWaitFor([&] { return menu.isVisible(); }, 3000), QStringLiteral("round 2: menu open"));
    QTest::keyClick(&menu, Qt::Key_O);
    Check(QTest::qWaitFor([&] { return restores == 2; }, 3000), QStringLiteral("\"&Open KaZiderOD\" restores"));
    Check(QTest::qWaitForWindowExposed(&mainWindow), QStringLiteral("menu: main window back"));
    Check(!tray.Visible(), QStringLiteral("menu: icon hidden"));
  }
  mainWindow.close();

  std::printf("%d check(s) failed\n", failures);
  return failures == 0 ? 0 : 1;
}
