// The main window on a desktop without a system tray (GNOME without
// extensions, or the offscreen platform these tests run on, which has none
// either): it says so once, minimises to the taskbar instead of hiding in a
// tray nobody sees, and the preferences' tray box says why it cannot be
// chosen. A tray that comes later is found and used.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/activity_log.h"
#include "app/idle_capture_source.h"
#include "app/live_listening.h"
#include "app/settings_store.h"
#include "support/scoped_env.h"
#include "ui/main_window.h"
#include "ui/preferences_dialog.h"

namespace kaz::ui {

namespace {

const std::string kNoTrayLine =
    "No system tray was found on this desktop: the window is minimized to the taskbar instead of the tray.";
const QString kNoTrayTip = QStringLiteral("This desktop has no system tray.");

}  // namespace

class MainWindowNoTrayTest : public QObject {
  Q_OBJECT

 private:
  // The desktop's own answer unless a test plays a tray that comes and goes.
  MainWindow::Environment Environment(bool fakeTray = false) {
    MainWindow::Environment environment;
    environment.settingsFile = temp_->filePath(QStringLiteral("KaZiderOD.conf"));
    environment.captureSource = [] { return std::make_unique<IdleCaptureSource>(); };
    if (fakeTray) environment.tray.trayAvailable = [this] { return trayAvailable_; };
    environment.tray.supportsMessages = [] { return false; };
    environment.trayWatchMilliseconds = 50;
    return environment;
  }

  // A settings file as an earlier run left it, with the tray setting given.
  void Seed(bool systray) {
    QVERIFY(QDir().mkpath(temp_->filePath(QStringLiteral("prints"))));
    QSettings settings(temp_->filePath(QStringLiteral("KaZiderOD.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("FpFolder"), temp_->filePath(QStringLiteral("prints")) + QLatin1Char('/'));
    settings.setValue(QStringLiteral("Systray"), int{systray});
  }

  // How often a line says there is no tray, and whether each is information.
  static int NoTrayLines(MainWindow& window, bool* allInformation = nullptr) {
    QCoreApplication::processEvents();
    int count = 0;
    bool information = true;
    for (const ActivityLine& line : window.Activity().Lines()) {
      if (line.text != kNoTrayLine) continue;
      ++count;
      information = information && line.kind == ActivityKind::Information;
    }
    if (allInformation != nullptr) *allInformation = information;
    return count;
  }

  // The preferences' tray box as "&Preferences..." shows it: enabled, tool
  // tip, checked.
  struct TrayBox {
    bool enabled = false;
    QString toolTip;
    bool checked = false;
    bool balloonEnabled = false;
  };
  static TrayBox ShownTrayBox(MainWindow& window) {
    TrayBox seen;
    bool looked = false;
    QTimer::singleShot(0, &window, [&] {
      auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("CheckBoxTray"));
      auto* balloon = dialog->findChild<QCheckBox*>(QStringLiteral("CheckBoxBalloon"));
      if (box != nullptr && balloon != nullptr) {
        seen = {box->isEnabled(), box->toolTip(), box->isChecked(), balloon->isEnabled()};
        looked = true;
      }
      dialog->reject();
    });
    window.OptionsMenu()->actions().first()->trigger();
    if (!looked) qWarning("the preferences did not show their tray box");
    return seen;
  }

  std::unique_ptr<QTemporaryDir> temp_;
  std::unique_ptr<test_support::ScopedEnv> home_;
  bool trayAvailable_ = false;

 private slots:
  void init() {
    temp_ = std::make_unique<QTemporaryDir>();
    home_.reset();
    home_ = std::make_unique<test_support::ScopedEnv>("HOME", temp_->filePath(QStringLiteral("home")).toStdString());
    QVERIFY(QDir().mkpath(temp_->filePath(QStringLiteral("home"))));
    trayAvailable_ = false;
  }

  void theOffscreenDesktopHasNoTray() { QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable()); }

  // Twice each way: the window stays on the taskbar, the engine is told it
  // is in the tray's place only where the tray would have held it, and the
  // activity list says once that there is no tray: from the start where
  // the settings want the tray, else at the first minimise to it.
  void withoutATrayTheWindowIsMinimisedNotHidden_data() {
    QTest::addColumn<bool>("systray");
    QTest::addColumn<bool>("menuCommand");
    QTest::addColumn<bool>("inTraysStead");
    QTest::addColumn<int>("linesAtStart");
    QTest::addColumn<int>("linesAfter");
    QTest::newRow("\"Minimize to system tray\", tray setting on") << true << true << true << 1 << 1;
    QTest::newRow("\"Minimize to system tray\", tray setting off") << false << true << true << 0 << 1;
    QTest::newRow("the window's minimise, tray setting on") << true << false << true << 1 << 1;
    QTest::newRow("the window's minimise, tray setting off") << false << false << false << 0 << 0;
  }
  void withoutATrayTheWindowIsMinimisedNotHidden() {
    QFETCH(bool, systray);
    QFETCH(bool, menuCommand);
    QFETCH(bool, inTraysStead);
    QFETCH(int, linesAtStart);
    QFETCH(int, linesAfter);
    Seed(systray);
    MainWindow form(Environment());
    form.StartUp({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(NoTrayLines(form), linesAtStart);
    for (int round = 0; round < 2; ++round) {
      if (menuCommand)
        form.MinimizeToTray();
      else
        form.showMinimized();
      // The tray's part of a minimise runs once the window system is done.
      QTest::qWait(50);
      QVERIFY(form.isMinimized());
      QVERIFY(form.isVisible());
      QVERIFY(!form.Tray()->Visible());
      QCOMPARE(form.Live()->WindowState().TrayVisible(), inTraysStead);
      QVERIFY(form.Live()->WindowState().WindowVisible());
      form.showNormal();
      QTest::qWait(50);
      QVERIFY(!form.Live()->WindowState().TrayVisible());
    }
    bool information = false;
    QCOMPARE(NoTrayLines(form, &information), linesAfter);
    QVERIFY(information);
  }

  // The box keeps the stored choice for a desktop with a tray, and the
  // balloon box follows that choice as before.
  void thePreferencesTrayBoxSaysWhyItCannotBeChosen_data() {
    QTest::addColumn<bool>("systray");
    QTest::newRow("stored on") << true;
    QTest::newRow("stored off") << false;
  }
  void thePreferencesTrayBoxSaysWhyItCannotBeChosen() {
    QFETCH(bool, systray);
    Seed(systray);
    MainWindow form(Environment());
    form.StartUp({});
    const TrayBox box = ShownTrayBox(form);
    QVERIFY(!box.enabled);
    QCOMPARE(box.toolTip, kNoTrayTip);
    QCOMPARE(box.checked, systray);
    QCOMPARE(box.balloonEnabled, systray);
    QCOMPARE(form.Settings().Model().systray, systray);
  }

  // Qt tells no one when a tray appears: the window looks again while it
  // has none, and at every minimise.
  void aTrayThatComesLaterIsUsedAndOneThatGoesIsNot() {
    Seed(true);
    MainWindow form(Environment(true));
    form.StartUp({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(NoTrayLines(form), 1);
    QCOMPARE(ShownTrayBox(form).toolTip, kNoTrayTip);

    trayAvailable_ = true;
    // Found by the window's own look, before anything asks.
    auto* box = form.Preferences()->findChild<QCheckBox*>(QStringLiteral("CheckBoxTray"));
    QVERIFY(box != nullptr);
    QTRY_VERIFY(box->isEnabled());
    const TrayBox found = ShownTrayBox(form);
    QVERIFY(found.enabled);
    QCOMPARE(found.toolTip, QString());
    form.MinimizeToTray();
    QTRY_VERIFY(form.isHidden());
    QVERIFY(form.Tray()->Visible());
    QVERIFY(form.Live()->WindowState().TrayVisible());
    QVERIFY(!form.Live()->WindowState().WindowVisible());
    form.TrayClick();
    QTRY_VERIFY(form.isVisible() && !form.isMinimized());
    QVERIFY(!form.Tray()->Visible());

    // Gone again: the next minimise finds out and stays on the taskbar,
    // without a second line.
    trayAvailable_ = false;
    form.MinimizeToTray();
    QTest::qWait(50);
    QVERIFY(form.isMinimized());
    QVERIFY(form.isVisible());
    QVERIFY(!form.Tray()->Visible());
    QCOMPARE(NoTrayLines(form), 1);
    form.showNormal();
    QCOMPARE(ShownTrayBox(form).toolTip, kNoTrayTip);
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::MainWindowNoTrayTest)
#include "main_window_no_tray_test.moc"
