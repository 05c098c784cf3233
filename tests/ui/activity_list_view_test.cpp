/*
 * Drives the activity list the way its users do: lines go into an ActivityLog, and the tests read
 * back what the view's item model, tool tips, accessibility interface and menu actions make of
 * them. Each test builds its own Fixture, so no lines carry over from one to the next. The time
 * zone and the default locale are shared by the whole process; the zone is set once before the
 * first test, the locale reset around each. Saving is tested through a replaceable file chooser,
 * so no dialog opens.
 */
#include "ui/activity_list_view.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <ctime>
#include <filesystem>

#include "app/fake_clock.h"
#include "support/temp_dir.h"

namespace kaz::ui {
namespace {

// A local wall-clock moment as the day count the activity lines carry.
DateTime DaysOf(const QDateTime& local) { return kUnixEpochDays + local.toSecsSinceEpoch() / kSecondsPerDay; }

// A view over its own log, with the model checked against the item model
// rules after every change it announces.
struct Fixture {
  // The tester is attached while the log is still empty, so it sees the first insertion too. In
  // QtTest mode a broken model rule is reported as a failure of the running test.
  Fixture() : view(log, icons), tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest) {}

  // Runs the event loop once after posting, so that work queued by the post is done before the
  // caller checks anything.
  void Post(const std::string& text, ActivityKind kind = ActivityKind::Information, DateTime time = 0) {
    log.PostActivity(text, kind, time);
    QCoreApplication::processEvents();
  }
  QAbstractItemModel& Model() { return *view.model(); }
  // A missing row or a value that is no string reads as an empty string, so a wrong index shows up
  // as a failed comparison.
  QString Cell(int row, int column, int role = Qt::DisplayRole) {
    return Model().data(Model().index(row, column), role).toString();
  }

  // The order of these members matters: the log is built on the clock, the view on the log and
  // icons, the tester on the view's model. Destruction runs in reverse, so nothing outlives what
  // it refers to.
  test::FakeClock clock;
  KindIcons icons;
  ActivityLog log{clock};
  ActivityListView view;
  QAbstractItemModelTester tester;
};

// Splits at CRLF only, so a file with bare line feeds comes back as one line. The empty piece
// after the last line end is dropped: "a\r\nb\r\n" gives two lines. A file that cannot be opened
// gives none, which the callers' size check catches.
QStringList FileLines(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// Qt Test treats some slots specially: initTestCase runs once at the start, init and cleanup
// around each test and data row, and a slot ending in _data supplies the rows for its namesake.
class ActivityListViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A zone away from UTC, so that a time shown in UTC instead of local
    // time cannot pass.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the changed TZ.
    tzset();
  }
  // Reset on both sides, because a failed comparison leaves a test early and would otherwise pass
  // its locale on to the next.
  void init() { QLocale::setDefault(QLocale::c()); }
  void cleanup() { QLocale::setDefault(QLocale::c()); }

  void keepsTheNewest1000LinesInOrder() {
    Fixture f;
    QSignalSpy removed(&f.Model(), &QAbstractItemModel::rowsRemoved);
    // Distinct times, so that the model tester's look at the neighbouring
    // rows of a removal can tell rows apart.
    for (int i = 0; i <= 1000; ++i) {
      f.log.PostActivity("line " + std::to_string(i), ActivityKind::Information,
                         test::FakeClock::kStart + i / kSecondsPerDay);
    }
    QCoreApplication::processEvents();

    QCOMPARE(f.Model().rowCount(), 1000);
    QCOMPARE(f.Cell(0, ActivityListModel::kTextColumn), QStringLiteral("line 1"));
    QCOMPARE(f.Cell(500, ActivityListModel::kTextColumn), QStringLiteral("line 501"));
    QCOMPARE(f.Cell(999, ActivityListModel::kTextColumn), QStringLiteral("line 1000"));
    QCOMPARE(removed.count(), 1);

    f.Post("line 1001");
    QCOMPARE(f.Model().rowCount(), 1000);
    QCOMPARE(f.Cell(0, ActivityListModel::kTextColumn), QStringLiteral("line 2"));
    QCOMPARE(f.Cell(999, ActivityListModel::kTextColumn), QStringLiteral("line 1001"));
  }

  void showsTheFirst255CharactersOfALongText() {
    Fixture f;
    // Two bytes per character in UTF-8: a cut by bytes, or text read as
    // Latin-1, shows something else.
    QString text;
    // Even positions get the two-byte "é", odd ones the one-byte "a": 300 characters in 450 bytes.
    // The first 255 characters take 383 bytes, while a cut at 255 bytes would leave only 170
    // characters.
    for (int i = 0; i < 300; ++i) text += QChar(u"éa"[i % 2]);
    f.Post(text.toStdString());
    QCOMPARE(f.Cell(0, ActivityListModel::kTextColumn), text.left(255));
  }

  void showsTheKindAsIconAndAccessibleText_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("discovery") << 1 << 1 << QStringLiteral("Discovery");
    QTest::newRow("information") << 2 << 2 << QStringLiteral("Information");
    QTest::newRow("attention") << 3 << 3 << QStringLiteral("Attention");
    QTest::newRow("error") << 4 << 4 << QStringLiteral("Error");
    QTest::newRow("history entry") << 5 << 5 << QStringLiteral("History entry");
  }
  void showsTheKindAsIconAndAccessibleText() {
    QFETCH(int, kind);
    QFETCH(int, icon);
    QFETCH(QString, spoken);
    Fixture f;
    f.Post("Listening...", static_cast<ActivityKind>(kind));

    const QModelIndex time = f.Model().index(0, ActivityListModel::kTimeColumn);
    const auto shown = f.Model().data(time, Qt::DecorationRole).value<QIcon>();
    // QIcon has no equality operator; copies of one icon share their cache key, so equal keys mean
    // the same icon.
    QCOMPARE(shown.cacheKey(), f.icons.KindIcon(icon).cacheKey());
    const QString timeSpoken = f.Cell(0, ActivityListModel::kTimeColumn, Qt::AccessibleTextRole);
    // The icon says nothing to a screen reader, so the kind is spoken first, and the time shown in
    // the cell must still be part of the text.
    QVERIFY2(timeSpoken.startsWith(spoken), qPrintable(timeSpoken));
    QVERIFY2(timeSpoken.contains(f.Cell(0, ActivityListModel::kTimeColumn)), qPrintable(timeSpoken));
    QCOMPARE(f.Cell(0, ActivityListModel::kTextColumn, Qt::AccessibleTextRole), QStringLiteral("Listening..."));
    QVERIFY(f.Model().data(f.Model().index(0, ActivityListModel::kTextColumn), Qt::DecorationRole).isNull());
  }

  void timeColumnFollowsTheUsersLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("offsetSeconds");
    QTest::newRow("C") << QStringLiteral("C") << 0.0;
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << 0.0;
    QTest::newRow("en_US") << QStringLiteral("en_US") << 0.0;
    QTest::newRow("ja_JP") << QStringLiteral("ja_JP") << 0.0;
    // Day counts are doubles: a moment stored just below the full second is
    // still that second.
    QTest::newRow("a hair early") << QStringLiteral("de_DE") << -0.0005;
    QTest::newRow("a hair late") << QStringLiteral("de_DE") << 0.0005;
  }
  void timeColumnFollowsTheUsersLocale() {
    QFETCH(QString, locale);
    QFETCH(double, offsetSeconds);
    QLocale::setDefault(QLocale(locale));
    Fixture f;
    // Midsummer, so that the zone's summer offset is in play as well.
    const QDateTime moment(QDate(2024, 7, 5), QTime(14, 7, 9));
    // The offset is turned from seconds into days. With -0.0005 s the moment is 14:07:08.9995,
    // which plain truncation would show as 14:07:08 instead of 14:07:09.
    f.Post("Listening...", ActivityKind::Information, DaysOf(moment) + offsetSeconds / kSecondsPerDay);

    const QLocale user(locale);
    QCOMPARE(f.Cell(0, ActivityListModel::kTimeColumn),
             user.toString(moment.date(), QLocale::ShortFormat) + " " +
                 user.toString(moment.time(), QLocale::LongFormat));
  }

  void clearHistoryEmptiesTheViewAndLinesComeAgainAfterwards() {
    Fixture f;
    f.Post("first");
    f.Post("second");
    f.log.ClearHistory();
    // Checked without running the event loop first: the model has to be empty by the time
    // ClearHistory returns.
    QCOMPARE(f.Model().rowCount(), 0);

    f.Post("third");
    QCOMPARE(f.Model().rowCount(), 1);
    QCOMPARE(f.Cell(0, ActivityListModel::kTextColumn), QStringLiteral("third"));
  }

  void followsTheNewestLineOnlyWhileTheUserIsAtTheEnd() {
    Fixture f;
    // Kept low so that the 40 lines below overflow it and there is something to scroll.
    f.view.resize(320, 120);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    auto newestInSight = [&f] {
      const QModelIndex newest = f.Model().index(f.Model().rowCount() - 1, 0);
      // The whole cell must lie inside the viewport; a row only partly in sight does not count.
      return f.view.viewport()->rect().contains(f.view.visualRect(newest));
    };

    for (int i = 0; i < 40; ++i) f.Post("line " + std::to_string(i));
    QVERIFY(newestInSight());

    f.view.scrollToTop();
    f.Post("while reading the start");
    // A view that followed every new line would have left the top here.
    QCOMPARE(f.view.verticalScrollBar()->value(), 0);
    QVERIFY(!newestInSight());

    f.view.scrollToBottom();
    f.Post("back at the end");
    QVERIFY(newestInSight());
  }

  // A line cut off at its column's edge shows its whole text as a tool tip
  // and to a screen reader; a line that fits shows no tool tip.
  void cutOffLineShowsItsWholeText() {
    Fixture f;
    f.view.resize(360, 200);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const std::string whole =
        "Error accessing \"/home/someone/Music/A rather long folder name/Another one/clip.kaf\": Access was denied";
    f.Post("Listening...");
    f.Post(whole);

    // Sends the tool tip event straight to the viewport instead of waiting for the mouse to hover,
    // and returns an empty string when no tool tip comes up.
    const auto toolTipAt = [&f](int row) {
      const QRect cell = f.view.visualRect(f.Model().index(row, ActivityListModel::kTextColumn));
      QHelpEvent help(QEvent::ToolTip, cell.center(), f.view.viewport()->mapToGlobal(cell.center()));
      QApplication::sendEvent(f.view.viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short line first: no tool tip has been shown yet.
    QCOMPARE(toolTipAt(0), QString());
    QCOMPARE(toolTipAt(1), QString::fromStdString(whole));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&f.view);
    QVERIFY(list != nullptr && list->tableInterface() != nullptr);
    QAccessibleInterface* cell = list->tableInterface()->cellAt(1, ActivityListModel::kTextColumn);
    QVERIFY(cell != nullptr);
    QCOMPARE(cell->text(QAccessible::Name), QString::fromStdString(whole));
    // The tool tip belongs to the application, not to the view, so it is dismissed here rather
    // than left for later tests.
    QToolTip::hideText();
  }

  void contextMenuOffersSaveAndClear() {
    Fixture f;
    // With this policy Qt builds the context menu from the widget's own actions, in order, so
    // checking that list covers the menu without opening it.
    QCOMPARE(f.view.contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction*> actions = f.view.actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("&Save history as..."));
    QCOMPARE(actions[1]->text(), QStringLiteral("&Clear history"));

    f.Post("first");
    f.view.ClearHistoryAction()->trigger();
    // The action has to empty the log itself, not just the rows on display.
    QVERIFY(f.log.Lines().empty());
    QCOMPARE(f.Model().rowCount(), 0);
  }

  void saveHistoryWritesTheChosenFile() {
    Fixture f;
    test_support::TempDir dir;
    const auto path = dir.File("history.csv");
    int asked = 0;
    // Stands in for the file dialog and counts how often it is asked.
    f.view.SetFileChooser([&] {
      ++asked;
      return QString::fromStdString(path.string());
    });
    f.Post("Listening...", ActivityKind::Information);
    f.Post("Error accessing \"a.wav\"", ActivityKind::Error);
    f.Post("Song — Ärger", ActivityKind::HistoryEntry);

    f.view.SaveHistoryAction()->trigger();

    QCOMPARE(asked, 1);
    const QStringList lines = FileLines(path);
    QCOMPARE(lines.size(), 3);
    const QStringList expected[] = {{"[INFORMATION]", "Listening..."},
                                    {"[ERROR]", "Error accessing \"a.wav\""},
                                    {"[ARROW]", "Song — Ärger"}};
    for (int i = 0; i < 3; ++i) {
      // Fields are kind, time and text. None of the posted texts holds a semicolon, so three
      // fields are expected; quotes and non-ASCII letters must come through unchanged.
      const QStringList fields = lines[i].split(';');
      QCOMPARE(fields.size(), 3);
      QCOMPARE(fields[0], expected[i][0]);
      QVERIFY2(!fields[1].isEmpty(), qPrintable(lines[i]));
      QCOMPARE(fields[2], expected[i][1]);
    }
  }

  void cancelledSaveWritesNothing() {
    Fixture f;
    test_support::TempDir dir;
    f.Post("Listening...");
    // An empty path is how a chooser reports that the user cancelled. The single row left at the
    // end shows that this is not logged as an error either.
    f.view.SetFileChooser([] { return QString(); });

    f.view.SaveHistoryAction()->trigger();
    QCoreApplication::processEvents();

    QVERIFY(std::filesystem::is_empty(dir.Path()));
    QCOMPARE(f.Model().rowCount(), 1);
  }

  void failedWriteBecomesAnErrorLine() {
    Fixture f;
    f.Post("Listening...");
    // Opening succeeds and every write fails: the error surfaces while the
    // file is written, as an exception that must not reach the event loop.
    f.view.SetFileChooser([] { return QStringLiteral("/dev/full"); });

    f.view.SaveHistoryAction()->trigger();
    QCoreApplication::processEvents();

    QCOMPARE(f.Model().rowCount(), 2);
    QCOMPARE(f.log.Lines().back().kind, ActivityKind::Error);
    const QString text = f.Cell(1, ActivityListModel::kTextColumn);
    // Only the start is compared, leaving the rest of the message open.
    QVERIFY2(text.startsWith(QStringLiteral("Error writing \"/dev/full\"")), qPrintable(text));
  }
};

}  // namespace kaz::ui

// Creates the QApplication that widgets need and runs the test slots. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(kaz::ui::ActivityListViewTest)
#include "activity_list_view_test.moc"
