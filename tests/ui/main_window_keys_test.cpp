// The main window from the keyboard: Alt and a letter open the menus, Ctrl+Q
// quits by the File menu's own command, Shift+F10 opens the context menu of
// the focused list as the Menu key does; and the window opens inside the
// screen.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app/idle_capture_source.h"
#include "ui/activity_list_view.h"
#include "ui/main_window.h"
#include "ui/sound_clips_actions.h"
#include "ui/sound_clips_list.h"
#include "ui/titled_panel.h"

namespace kaz::ui {
namespace {

// Settings of an earlier run whose fingerprint folder holds a fingerprint
// file, so that no first-steps tip opens over the keys the tests press.
void SeedFingerprintFolder(const QString& settingsFile) {
  const QString folder = QFileInfo(settingsFile).absolutePath() + QStringLiteral("/prints/");
  QDir().mkpath(folder);
  QFile(folder + QStringLiteral("clip.kaf")).open(QIODevice::WriteOnly);
  QSettings settings(settingsFile, QSettings::IniFormat);
  settings.setValue(QStringLiteral("FpFolder"), folder);
}

// The texts of a menu's entries, separators left out.
QStringList EntryTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  return texts;
}

}  // namespace

class MainWindowKeysTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindow> NewWindow() {
    MainWindow::Environment environment;
    environment.settingsFile = settings_->filePath(QStringLiteral("KaZiderOD.conf"));
    SeedFingerprintFolder(environment.settingsFile);
    environment.captureSource = [] { return std::make_unique<IdleCaptureSource>(); };
    environment.tray.trayAvailable = [] { return true; };
    environment.tray.supportsMessages = [] { return false; };
    return std::make_unique<MainWindow>(environment);
  }

  // The started window on the screen with the keyboard.
  std::unique_ptr<MainWindow> ShownWindow() {
    auto window = NewWindow();
    window->StartUp({});
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) qFatal("the main window did not become active");
    return window;
  }

  // Presses Shift+F10 in target and returns the entries of the context menu
  // that opened (empty when none did). The menu is closed again, whether it
  // runs its own event loop or not.
  QStringList ContextMenuOfShiftF10(QWidget* target) {
    target->setFocus(Qt::OtherFocusReason);
    QStringList entries;
    bool looked = false;
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        entries = EntryTexts(*menu);
        menu->close();
      }
      looked = true;
    });
    look.start();
    QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
    if (!QTest::qWaitFor([&] { return looked && QApplication::activePopupWidget() == nullptr; }, 2000))
      qWarning("a context menu stayed open");
    return entries;
  }

  std::unique_ptr<QTemporaryDir> settings_;

 private slots:
  void init() { settings_ = std::make_unique<QTemporaryDir>(); }

  void altAndTheMenusLetterOpensIt_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Alt+F") << int(Qt::Key_F) << QStringLiteral("&File");
    QTest::newRow("Alt+O") << int(Qt::Key_O) << QStringLiteral("&Options");
    QTest::newRow("Alt+H") << int(Qt::Key_H) << QStringLiteral("&Help");
  }

  void altAndTheMenusLetterOpensIt() {
    QFETCH(int, key);
    QFETCH(QString, menu);
    auto window = ShownWindow();
    QTest::keyClick(window.get(), static_cast<Qt::Key>(key), Qt::AltModifier);
    QMenu* opened = nullptr;
    QVERIFY2(QTest::qWaitFor(
                 [&] { return (opened = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 2000),
             "no menu opened");
    QCOMPARE(opened->title(), menu);
    opened->close();
  }

  // Ctrl+Q is a second key of the File menu's "&Close", so it quits the way
  // that command does.
  void ctrlQClosesTheWindowByTheCloseCommand() {
    auto window = ShownWindow();
    QAction* close = nullptr;
    for (QAction* action : window->FileMenu()->actions()) {
      if (action->text() == QLatin1String("&Close")) close = action;
    }
    QVERIFY(close != nullptr);
    QVERIFY(close->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    QCOMPARE(close->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    QSignalSpy triggered(close, &QAction::triggered);
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 1);
    QTRY_VERIFY(!window->isVisible());
  }

  // Shift+F10 opens the menu of the list that has the focus; it is not taken
  // for F10's "Channels overview...".
  void shiftF10OpensTheFocusedListsContextMenu() {
    auto window = ShownWindow();
    const QStringList activity = ContextMenuOfShiftF10(window->ActivityView());
    QCOMPARE(activity, (QStringList{QStringLiteral("&Save history as..."), QStringLiteral("&Clear history")}));
    QVERIFY(window->ActivityView()->hasFocus());

    const QStringList clips = ContextMenuOfShiftF10(window->Clips());
    QCOMPARE(clips, EntryTexts(window->ClipActions()->ContextMenu()));
    QVERIFY(clips.contains(QStringLiteral("&Save memory listing as...")));

    const QStringList tabs = ContextMenuOfShiftF10(window->ChannelTabs()->tabBar());
    QCOMPARE(tabs, QStringList{QStringLiteral("&Rename channel...")});
  }

  // Where neither the focused control nor its parents have a menu nothing
  // opens; Shift+F10 does not run F10's command, F10 alone still does.
  void shiftF10WithoutAMenuOpensNothing() {
    auto window = ShownWindow();
    window->ChannelsPanel()->Collapse();
    QVERIFY(!window->ChannelsPanel()->Expanded());
    QVERIFY(ContextMenuOfShiftF10(window->DatabasePanel()).isEmpty());
    QVERIFY(!window->ChannelsPanel()->Expanded());
    QTest::keyClick(window->DatabasePanel(), Qt::Key_F10);
    QVERIFY(window->ChannelsPanel()->Expanded());
  }

  // The window opens inside the screen's free area, not larger than it.
  void windowOpensInsideTheScreen() {
    auto window = NewWindow();
    window->StartUp({});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect area = window->screen()->availableGeometry();
    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(area.width())
                            .arg(area.height())));
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::MainWindowKeysTest)
#include "main_window_keys_test.moc"
