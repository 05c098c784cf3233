// The main window as the program runs it: start-up order and its menus,
// many names at once, activation, the height rules of the title panels and
// the tray.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/engine_action_queue.h"
#include "app/fingerprint_library.h"
#include "app/idle_capture_source.h"
#include "app/job_queue.h"
#include "app/live_listening.h"
#include "app/settings_store.h"
#include "support/scoped_env.h"
#include "support/test_signal.h"
#include "support/wav_file.h"
#include "ui/first_steps_tip.h"
#include "ui/main_window.h"
#include "ui/titled_panel.h"

namespace kaz::ui {

// Drives a real main window, built against a temporary settings folder, and checks what it does
// through its accessors. Each test takes hooks from Environment(), may change some of them, builds
// the window from the result and then calls StartUp, which must run before menus, tray or library
// are looked at. Names and files become jobs that RunUntilIdle() carries out, and results are read
// from the activity list, the settings model or the widgets. Modal dialogs are answered by timers
// armed before the call that opens them. The fixture's folders and tray flag are renewed before
// each test.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // A hook that a test wants to change must be set on the returned value before the window is
  // built from it. The tray lambda holds this and reads trayAvailable_ at the time of the call, so
  // it answers with the flag's current value.
  MainWindow::Environment Environment() {
    MainWindow::Environment environment;
    environment.settingsFile = settings_->filePath(QStringLiteral("KaZiderOD.conf"));
    environment.captureSource = [] { return std::make_unique<IdleCaptureSource>(); };
    environment.tray.trayAvailable = [this] { return trayAvailable_; };
    environment.tray.supportsMessages = [] { return false; };
    return environment;
  }

  // Compares whole texts, so a line that merely contains the wanted words does not count. Pending
  // events are handled first, which gives work still waiting in the event queue the chance to add
  // its line.
  bool HasLine(MainWindow& window, const std::string& text) {
    QCoreApplication::processEvents();
    for (const ActivityLine& line : window.Activity().Lines()) {
      if (line.text == text) return true;
    }
    return false;
  }

  std::unique_ptr<QTemporaryDir> settings_;
  // The first start prepares the fingerprint folder below the home folder:
  // a home of the test's own keeps the user's untouched and the folder empty.
  std::unique_ptr<test_support::ScopedEnv> home_;
  // What the tray hook from Environment() answers. Qt Test runs all test functions on one object,
  // so init() has to set it back to true after a test that cleared it.
  bool trayAvailable_ = true;

 private slots:
  // Runs before each test function and each data row, so no settings file is carried from one to
  // the next. If a check in here fails, Qt Test does not run the test function that follows.
  void init() {
    settings_ = std::make_unique<QTemporaryDir>();
    // make_unique finishes before an assignment destroys the old object. Without this reset the
    // old ScopedEnv's destructor would run after the new one had been set up, and could undo its
    // HOME.
    home_.reset();
    home_ = std::make_unique<test_support::ScopedEnv>("HOME", settings_->filePath(QStringLiteral("home")).toStdString());
    QVERIFY(QDir().mkpath(settings_->filePath(QStringLiteral("home"))));
    trayAvailable_ = true;
  }

  // Follows the start-up through the startUpStep hook, which gets the name of each step. The
  // checks rely on the hook being called before the step's own work: the settings file must be
  // absent at "read and write settings" and present at the end.
  void startUpRunsInOrderWithTheMenusDisabledUntilItsEnd() {
    MainWindow::Environment environment = Environment();
    QStringList steps;
    // The hook below reads the window through this pointer, which is set after the constructor has
    // returned. A step reported from inside the constructor would therefore find null here.
    MainWindow* window = nullptr;
    bool menusEnabledDuringStartUp = false;
    // This flag and engineRanBeforeResume start at the failing value, as engineRunsForPriority
    // does with false. A step that is not reported thus leaves its check failing instead of
    // passing unseen.
    bool settingsExistedBeforeRead = true;
    bool engineRanBeforeResume = true;
    bool engineRunsForPriority = false;
    environment.startUpStep = [&](const QString& step) {
      steps << step;
      if (window->FileMenu()->isEnabled() || window->OptionsMenu()->isEnabled() || window->HelpMenu()->isEnabled())
        menusEnabledDuringStartUp = true;
      if (step == QLatin1String("read and write settings"))
        settingsExistedBeforeRead = QFile::exists(settings_->filePath(QStringLiteral("KaZiderOD.conf")));
      // A thread id of 0 counts as an engine that does not run yet. It must still be 0 when
      // "resume engine" is reported and no longer 0 by the next step, "engine priority".
      if (step == QLatin1String("resume engine")) engineRanBeforeResume = window->Live()->EngineThreadId() != 0;
      if (step == QLatin1String("engine priority")) engineRunsForPriority = window->Live()->EngineThreadId() != 0;
    };
    MainWindow form(environment);
    window = &form;
    QVERIFY(!form.FileMenu()->isEnabled());
    form.StartUp({});

    // The lists are compared whole, so a step added, renamed or moved in StartUp needs the same
    // change here. The argument steps are reported even though StartUp gets no names.
    const QStringList expected = {
        "started mark",      "size constraints",      "tray icon",        "welcome line",
        "fingerprint memory", "announcement queue",   "accept dropped files", "event table",
        "engine thread",     "key index",             "channel 0",        "song history",
        "log line format",   "read and write settings", "channel device", "event definitions",
        "minimise routing",  "resume engine",         "engine priority",  "Tolvane",
        "caption",           "bulk arguments",        "dispatch arguments", "optimise index",
        "load all fingerprints", "Tolvane clips",     "listen at start",  "timers and menus"};
    QCOMPARE(steps, expected);
    QVERIFY(!menusEnabledDuringStartUp);
    QVERIFY(form.FileMenu()->isEnabled());
    QVERIFY(form.OptionsMenu()->isEnabled());
    QVERIFY(form.HelpMenu()->isEnabled());
    // The first start reads nothing and writes every value.
    QVERIFY(!settingsExistedBeforeRead);
    QVERIFY(QFile::exists(settings_->filePath(QStringLiteral("KaZiderOD.conf"))));
    QVERIFY(!engineRanBeforeResume);
    QVERIFY(engineRunsForPriority);
    QCOMPARE(form.windowTitle(), QStringLiteral("Kalvira Music Database - Acoustical Song Recognition"));
    QVERIFY(HasLine(form, MainWindow::kWelcome));
    // No arguments: the memory stays empty.
    QCOMPARE(form.Library()->SongList().NamedCount(), 0);
    QVERIFY(form.acceptDrops());
  }

  // One row on each side of the limit: with 48 names the index is still in order when dispatching
  // begins, and 49 is the first count that puts the ordering off.
  void manyArgumentsDeferTheIndexOrdering_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("sortedWhileDispatching");
    QTest::newRow("48 names") << 48 << true;
    QTest::newRow("49 names") << 49 << false;
  }

  // Looks at the index twice: when "dispatch arguments" is reported, and after the jobs are done.
  // With 49 names the first look must find it unsorted and the second sorted; with 48 both must
  // find it sorted.
  void manyArgumentsDeferTheIndexOrdering() {
    QFETCH(int, count);
    QFETCH(bool, sortedWhileDispatching);
    MainWindow::Environment environment = Environment();
    MainWindow* window = nullptr;
    bool sorted = false;
    environment.startUpStep = [&](const QString& step) {
      if (step == QLatin1String("dispatch arguments")) sorted = window->Library()->KeyIndex().Sorted();
    };
    MainWindow form(environment);
    window = &form;
    QStringList names;
    // Names without a file extension, so they also bring up the line about supported file types
    // that is checked at the end.
    for (int i = 0; i < count; ++i) names << QStringLiteral("no such clip %1").arg(i);
    form.StartUp(names);
    form.Jobs().RunUntilIdle();
    QCOMPARE(sorted, sortedWhileDispatching);
    QVERIFY(form.Library()->KeyIndex().Sorted());
    QVERIFY(HasLine(form, "Only .mp3, .wav, .flac, .ogg and .opus files are supported for fingerprint extraction"));
  }

  void droppedFilesDeferTheIndexOrderingPastFortyEight_data() { manyArgumentsDeferTheIndexOrdering_data(); }

  // A drop has no step hook, so a timer takes samples of the index while the names are worked
  // through. The files are not created; their names are enough to make the jobs.
  void droppedFilesDeferTheIndexOrderingPastFortyEight() {
    QFETCH(int, count);
    QFETCH(bool, sortedWhileDispatching);
    MainWindow form(Environment());
    form.StartUp({});
    QStringList paths;
    for (int i = 0; i < count; ++i) paths << settings_->filePath(QStringLiteral("dropped %1.txt").arg(i));
    // Seen from inside the drop, between the names.
    QList<bool> seen;
    // An interval of 0 makes the timer fire each time the event loop has nothing else waiting, so
    // it gets its turn between one name and the next.
    QTimer watch;
    connect(&watch, &QTimer::timeout, &form, [&] { seen << form.Library()->KeyIndex().Sorted(); });
    watch.start(0);
    form.DropFiles(paths);
    form.Jobs().RunUntilIdle();
    watch.stop();
    // Guards the check below: an empty list contains no false, so the 48-name row would pass
    // without a single look at the index.
    QVERIFY(seen.size() >= count);
    // For 48 names one unsorted sample is enough to fail. For 49 at least one unsorted sample is
    // required, but not all of them have to be.
    QCOMPARE(!seen.contains(false), sortedWhileDispatching);
    QVERIFY(form.Library()->KeyIndex().Sorted());
  }

  // Covers both states Activate() must end: a window that has not been shown since StartUp, and
  // one that is minimised.
  void activationBringsTheWindowBack() {
    MainWindow form(Environment());
    form.StartUp({});
    QVERIFY(!form.isVisible());
    form.Activate();
    QVERIFY(form.isVisible());
    form.showMinimized();
    form.Activate();
    QVERIFY(!form.isMinimized());
    QVERIFY(form.isVisible());
  }

  // Collapsed, the window has no part left to stretch, so minimum and maximum height both equal
  // its height. Say it is 700 high with a content of 300: collapsing must give a fixed 400, and
  // expanding must give 700 again with the upper limit lifted.
  void collapsingTheDatabasePanelFixesTheWindowHeight() {
    MainWindow form(Environment());
    form.StartUp({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TitledPanel* database = form.DatabasePanel();
    QVERIFY(database->Expanded());
    const int expandedMinimum = form.ChannelsPanel()->height() + form.TolvanePanel()->height() + MainWindow::kDatabaseMinimum;
    QCOMPARE(form.minimumHeight(), expandedMinimum);
    QCOMPARE(form.maximumHeight(), QWIDGETSIZE_MAX);

    // Both heights are taken while the panel is still open, as they are what the collapsed and the
    // reopened window are measured against.
    const int before = form.height();
    const int content = database->ContentHeight();
    database->Collapse();
    QVERIFY(!database->Expanded());
    QCOMPARE(form.height(), before - content);
    QCOMPARE(form.minimumHeight(), form.height());
    QCOMPARE(form.maximumHeight(), form.height());

    database->Expand();
    QVERIFY(database->Expanded());
    QCOMPARE(form.height(), before);
    QCOMPARE(form.maximumHeight(), QWIDGETSIZE_MAX);
  }

  // The window gives up exactly the height of the panel's content and the title stays.
  // ChannelsOverview() must then bring back the same window height, so a collapse and a reopening
  // leave no drift.
  void collapsingTheChannelsPanelShortensTheWindow() {
    MainWindow form(Environment());
    form.StartUp({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TitledPanel* channels = form.ChannelsPanel();
    const int before = form.height();
    const int content = channels->ContentHeight();
    channels->Collapse();
    QCOMPARE(channels->height(), channels->TitleHeight());
    QCOMPARE(form.height(), before - content);
    QVERIFY(!form.ChannelTabs()->isVisible());
    // F10 opens it again and puts the focus on the channel's tab.
    form.ChannelsOverview();
    QVERIFY(channels->Expanded());
    QCOMPARE(form.height(), before);
    QVERIFY(form.ChannelTabs()->isVisible());
  }

  void withoutATrayTheWindowStaysAndTheFailureIsReported() {
    // Must come before StartUp, which sets up the tray icon as one of its steps.
    trayAvailable_ = false;
    MainWindow form(Environment());
    form.StartUp({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MinimizeToTray();
    // No tray to hide in: the window goes to the taskbar, and says why once.
    QTRY_VERIFY(HasLine(form, "No system tray was found on this desktop: the window is minimized to the taskbar "
                              "instead of the tray."));
    // Qt counts a minimised window as visible and a hidden one as not, so the two checks together
    // tell the taskbar from the tray.
    QVERIFY(form.isMinimized() && form.isVisible());
  }

  // A screen reader finds every control by a name: its caption, or the
  // accessible name given to controls without one.
  void everyControlHasAnAccessibleName() {
    MainWindow form(Environment());
    form.StartUp({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QStringList unnamed;
    const QList<QWidget*> widgets = form.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
      // A new kind of control has to be added here to be checked. Scroll bars and headers pass
      // this test too, being a QAbstractSlider and a QAbstractItemView, and are therefore taken
      // out again below.
      const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
                           qobject_cast<QProgressBar*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
                           qobject_cast<QTabWidget*>(widget) || qobject_cast<TitledPanel*>(widget);
      // Scroll bars speak by their role; Qt's own helpers (qt_*) are not ours.
      if (!control || qobject_cast<QScrollBar*>(widget) || qobject_cast<QHeaderView*>(widget) || widget->objectName().startsWith(QLatin1String("qt_")))
        continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      QVERIFY(accessible != nullptr);
      // Trimmed, so a name made of blanks counts as missing. Unnamed controls are collected, and
      // one failing run lists them together.
      if (accessible->text(QAccessible::Name).trimmed().isEmpty()) {
        unnamed << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
      }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
  }

  // The balloon timer: six seconds after a balloon the hint falls back to
  // the program's name and the balloon counts as hidden.
  void balloonTimerHidesTheBalloonAndResetsTheHint() {
    MainWindow form(Environment());
    form.StartUp({});
    EngineActionQueue& actions = form.Live()->Actions();
    emit actions.trayHint(QStringLiteral("Some Band - Great Tune - KaZiderOD"));
    // Starts from a balloon that counts as shown, so that the change to hidden further down has to
    // come from the timer.
    actions.SetBalloonHidden(false);
    emit actions.showBalloon(QStringLiteral("Now playing"), QStringLiteral("Some Band - Great Tune"));
    QCOMPARE(form.Tray()->Hint(), QStringLiteral("Some Band - Great Tune - KaZiderOD"));
    // Stops one second short of the timer: at about five seconds the balloon must still be up, and
    // the wait that follows gives the timer up to three more seconds to take it down.
    QTest::qWait(MainWindow::kBalloonMilliseconds - 1000);
    QVERIFY(!actions.BalloonHidden().load());
    QTRY_VERIFY_WITH_TIMEOUT(actions.BalloonHidden().load(), 3000);
    QCOMPARE(form.Tray()->Hint(), QStringLiteral("KaZiderOD"));
  }

  // The first start welcomes the user: the tip comes up by itself, modal,
  // while the window's own work goes on underneath.
  void firstStartShowsTheTipWithoutStoppingTheWindow() {
    MainWindow form(Environment());
    form.StartUp({});
    form.show();
    QTRY_VERIFY(form.Tip() != nullptr && form.Tip()->isVisible());
    QCOMPARE(form.Tip()->windowTitle(), QStringLiteral("Welcome to KaZiderOD!"));
    QCOMPARE(form.Tip()->windowModality(), Qt::ApplicationModal);
    // Still in this test's own event loop, not in one of the tip's.
    bool turned = false;
    // Had the tip run its own loop with exec(), the wait above would not have returned while the
    // tip was open.
    QTimer::singleShot(0, [&] { turned = true; });
    QTRY_VERIFY(turned);
    form.Tip()->close();
    QTRY_VERIFY(form.Tip() == nullptr);
  }

  // The balloon stays until the balloon timer takes it down, not only for
  // the few seconds a desktop would give it by itself.
  void balloonStaysUpUntilTheBalloonTimer() {
    MainWindow::Environment environment = Environment();
    // The showMessage hook writes here by reference, so the list is declared before the window and
    // outlives it.
    std::vector<int> shownFor;
    environment.tray.supportsMessages = [] { return true; };
    environment.tray.showMessage = [&](QSystemTrayIcon&, const QString&, const QString&, QSystemTrayIcon::MessageIcon,
                                       int milliseconds) { shownFor.push_back(milliseconds); };
    MainWindow form(std::move(environment));
    form.StartUp({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MinimizeToTray();
    QTRY_VERIFY(form.Tray()->Visible());
    emit form.Live()->Actions().showBalloon(QStringLiteral("Now playing"), QStringLiteral("Some Band - Great Tune"));
    // Compares the whole list: exactly one balloon, asked for with the same duration the balloon
    // timer uses.
    QCOMPARE(shownFor, std::vector<int>{MainWindow::kBalloonMilliseconds});
  }

  // The engine's tray requests wait in the event queue; closing the services
  // handles pending events, so the tray must outlive that.
  void trayRequestsQueuedAtTheEndStillFindTheTray() {
    // Held by pointer so that the test can destroy the window at a chosen moment, with requests
    // still waiting.
    auto form = std::make_unique<MainWindow>(Environment());
    form->StartUp({});
    // The slot below runs while the window is being destroyed. By then reset() has already emptied
    // form, so the slot needs a pointer of its own.
    MainWindow* window = form.get();
    EngineActionQueue& actions = window->Live()->Actions();
    QStringList hintsSeen;
    connect(&actions, &EngineActionQueue::trayHint, [&](const QString&) {
      hintsSeen << (window->Tray() != nullptr ? window->Tray()->Hint() : QStringLiteral("no tray"));
    });
    // Neither request is handled here, as no event loop turns before the reset. The hint must
    // arrive during the destruction, once, and find a tray that has taken it over.
    actions.PostActionText(kActionTrayHint, "Some Band - Great Tune - KaZiderOD");
    actions.PostAction(kActionHideBalloon, 0);
    form.reset();
    QCOMPARE(hintsSeen, QStringList{QStringLiteral("Some Band - Great Tune - KaZiderOD")});
  }

  // "R&ename Channel..." refuses an empty name with a message and keeps its
  // dialog open for a name.
  void renamingTheChannelRefusesAnEmptyName() {
    MainWindow form(Environment());
    form.StartUp({});
    QStringList messages;
    bool openAfterRefusal = false;
    // Armed before RenameChannel(), which does not return until its dialog is closed; the timer
    // then fires inside the dialog's own event loop.
    QTimer::singleShot(0, &form, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      auto* field = dialog->findChild<QLineEdit*>();
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      QVERIFY(field != nullptr && buttons != nullptr);
      // Two blanks, not an empty text: a name without visible characters must be refused as well.
      field->setText(QStringLiteral("  "));
      // The refusal is a message box of its own, over the dialog.
      QTimer::singleShot(0, &form, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          messages << box->text();
          box->accept();
        }
      });
      // This click returns after the message box has been answered, which is why the timer that
      // accepts the box is armed before it.
      buttons->button(QDialogButtonBox::Ok)->click();
      openAfterRefusal = dialog->isVisible();
      field->setText(QStringLiteral("Studio A"));
      buttons->button(QDialogButtonBox::Ok)->click();
    });

    form.RenameChannel();

    QCOMPARE(messages, QStringList{QStringLiteral("Please enter a Channel name.")});
    QVERIFY(openAfterRefusal);
    QCOMPARE(form.ChannelTabs()->tabText(0), QStringLiteral("Studio A"));
    QCOMPARE(form.Settings().Model().channelName, QStringLiteral("Studio A"));
  }

  // "Take fingerprint of an audio file..." takes several files; each goes
  // the way a single one does, one after the other in the order chosen.
  void takingFingerprintsOfSeveralFilesMakesEachInTurn() {
    // The one real file stands between two missing ones, so the test also shows that a failed file
    // does not stop those after it.
    QTemporaryDir audio;
    const QString first = audio.filePath(QStringLiteral("first.wav"));  // not there
    const QString song = audio.filePath(QStringLiteral("Band - Song.wav"));
    test_support::WriteWavFile(song.toStdString(), test_support::TestSignal(5).Music(4, 44100, 2));
    const QString third = audio.filePath(QStringLiteral("third.mp3"));  // not there
    MainWindow::Environment environment = Environment();
    QString askedFolder;
    // Answers in place of the file dialog and notes the folder the dialog would have opened in.
    environment.chooseAudioFiles = [&](QWidget*, const QString& folder) {
      askedFolder = folder;
      return QStringList{first, song, third};
    };
    MainWindow form(environment);
    form.StartUp({});
    QVERIFY(QDir().mkpath(audio.filePath(QStringLiteral("prints"))));
    // Set after StartUp, since that reads the settings and could replace the value. The folder is
    // stored with its closing slash.
    form.Settings().Model().fingerprintFolder = audio.filePath(QStringLiteral("prints")) + QLatin1Char('/');
    QAction* take = nullptr;
    for (QAction* action : form.findChildren<QAction*>()) {
      // The ampersand is removed from a copy of the text, so the entry is found whichever letter
      // is its menu key.
      if (action->text().remove(QLatin1Char('&')) == QLatin1String("Take fingerprint of an audio file...")) take = action;
    }
    QVERIFY(take != nullptr);

    take->trigger();
    form.Jobs().RunUntilIdle();

    QCOMPARE(askedFolder, form.Settings().Model().batchFolder);
    QCoreApplication::processEvents();
    QStringList lines;
    for (const ActivityLine& line : form.Activity().Lines()) lines << QString::fromStdString(line.text);
    const qsizetype firstAt = lines.indexOf("Error accessing wav file \"" + first + "\"");
    const qsizetype songAt = lines.indexOf(QStringLiteral("Extracting fingerprint from \"Band - Song.wav\""));
    const qsizetype thirdAt = lines.indexOf("Error accessing mp3 file \"" + third + "\"");
    // indexOf gives -1 for a line that is absent. Positions 3, 5 and 9 pass; 3, -1 and 9 fail
    // because -1 is not greater than 3, so the comparisons prove presence as well as order.
    QVERIFY2(firstAt >= 0 && songAt > firstAt && thirdAt > songAt, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(form.Library()->SongList().FindByName("Band - Song") >= 0);
    QVERIFY(QFile::exists(audio.filePath(QStringLiteral("prints/Band - Song.kaf"))));
  }

  // Checks both the line in the activity list and the engine's own state after each command, so a
  // command that merely reports is not enough.
  void allChannelsCommandsReportAndRefreshThePanel() {
    MainWindow form(Environment());
    form.StartUp({});
    form.ActivateAllChannels();
    QVERIFY(HasLine(form, "Listening..."));
    QVERIFY(form.Live()->ChannelActive());
    form.DeactivateAllChannels();
    QVERIFY(HasLine(form, "Stopped..."));
    QVERIFY(!form.Live()->ChannelActive());
  }
};

}  // namespace kaz::ui

// Supplies main(), which creates the application object and runs the private slots as tests,
// taking rows from a slot of the same name ending in _data. The class is declared in a .cpp file,
// so its moc file has to be included after it.
QTEST_MAIN(kaz::ui::MainWindowTest)
#include "main_window_test.moc"
