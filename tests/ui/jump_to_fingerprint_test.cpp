// The quick search window over a real "Sound clips" list: its results, its
// keys and where and how it shows.
#include "ui/jump_to_fingerprint.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "ui/sound_clips_list.h"
#include "ui/titled_panel.h"
#include "ui/toolkit_style.h"

namespace kaz::ui {
namespace {

// The list as the fingerprint memory would fill it; slots 0, 2, 4, ...
struct Clips {
  // Slots are twice the index in names: the third name goes into slot 4. A row number or an index
  // taken for a slot therefore differs from the right answer, except for 0.
  explicit Clips(const QStringList& names) : list(icons) {
    for (int i = 0; i < names.size(); ++i) list.AddItem(2 * i, names[i].toStdString(), "0:05");
  }
  // Looks the name up by the text of its row, because the list keeps another order than the one in
  // which the names were added. Gives -1 for a name that is not there.
  int SlotOf(const QString& name) const {
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
      if (list.topLevelItem(row)->text(0) == name) return SoundClipsList::SlotOfItem(*list.topLevelItem(row));
    }
    return -1;
  }
  // Declared before the list, since members are built in this order and the list's constructor is
  // given the icons.
  KindIcons icons;
  SoundClipsList list;
};

QStringList ResultNames(const JumpToFingerprint& search) {
  QStringList names;
  for (int row = 0; row < search.Results()->count(); ++row) names << search.Results()->item(row)->text();
  return names;
}

// "Abba - Dancing Queen" is added before "Abba - Dancing" but is expected after it, which
// separates list order from adding order. All five names contain an "a", so that text finds five
// rows, and "abba" finds three.
const QStringList kNames = {"Abba - Dancing Queen", "Abba - Dancing", "Beatles - Help", "Cd Single - Abba",
                            "A-ha - Take on me"};

}  // namespace

// Wherever the window is built, clips is declared before search, so the list is destroyed after
// the window that works on it.
class JumpToFingerprintTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheMatchingNamesInListOrder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("results");
    // Case is ignored and a match may lie inside a word: "b" finds "Abba" as well as "Beatles",
    // and leaves out just "A-ha - Take on me".
    QTest::newRow("one letter") << "b"
                                << QStringList{"Abba - Dancing", "Abba - Dancing Queen", "Beatles - Help",
                                               "Cd Single - Abba"};
    // Both words must occur, in either order: "cd" stands before "Abba" in the one name found.
    QTest::newRow("two words") << "ab cd" << QStringList{"Cd Single - Abba"};
    QTest::newRow("words with one hyphen") << "a-h" << QStringList{"A-ha - Take on me"};
    QTest::newRow("nothing") << "xyz" << QStringList{};
  }
  void showsTheMatchingNamesInListOrder() {
    QFETCH(QString, text);
    QFETCH(QStringList, results);
    Clips clips(kNames);
    JumpToFingerprint search(clips.list, text);
    QCOMPARE(ResultNames(search), results);
    // The first result is selected from the start, so Enter has something to choose; with no
    // results the current row is -1.
    QCOMPARE(search.Results()->currentRow(), results.isEmpty() ? -1 : 0);
  }

  void followsEveryChangeOfTheText() {
    Clips clips(kNames);
    JumpToFingerprint search(clips.list, "a");
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    // The caret stands behind the first "a", so the typed letters continue it to "abba queen".
    QTest::keyClicks(search.TextField(), "bba queen");
    QCOMPARE(search.TextField()->text(), QStringLiteral("abba queen"));
    QCOMPARE(ResultNames(search), QStringList{"Abba - Dancing Queen"});
    search.TextField()->clear();
    QCOMPARE(ResultNames(search).size(), kNames.size());
  }

  void startsWithTheTypedCharacterAndTheCaretBehindIt() {
    Clips clips(kNames);
    JumpToFingerprint search(clips.list, "h");
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    QCOMPARE(search.TextField()->text(), QStringLiteral("h"));
    QCOMPARE(search.TextField()->cursorPosition(), 1);
    // A selected first character would be overwritten by the next one typed.
    QVERIFY(!search.TextField()->hasSelectedText());
    QCOMPARE(QApplication::focusWidget(), search.TextField());
  }

  void enterChoosesTheSelectedResult() {
    Clips clips(kNames);
    JumpToFingerprint search(clips.list, "abba");
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    // From row 0, "Abba - Dancing", Down goes to row 1, "Abba - Dancing Queen".
    QTest::keyClick(search.TextField(), Qt::Key_Down);
    QTest::keyClick(search.TextField(), Qt::Key_Return);
    QCOMPARE(search.result(), int(QDialog::Accepted));
    QCOMPARE(search.ChosenSlot().value_or(-1), clips.SlotOf("Abba - Dancing Queen"));
  }

  void enterWithoutResultsCancels() {
    Clips clips(kNames);
    JumpToFingerprint search(clips.list, "q");
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    // "q" alone still finds "Abba - Dancing Queen"; "qzz" finds nothing, and Enter then has no
    // result to accept.
    QTest::keyClicks(search.TextField(), "zz");
    QCOMPARE(search.Results()->count(), 0);
    QTest::keyClick(search.TextField(), Qt::Key_Enter);
    QVERIFY(!search.isVisible());
    QCOMPARE(search.result(), int(QDialog::Rejected));
    QVERIFY(!search.ChosenSlot());
  }

  void movingKeysMoveTheResultsNotTheCaret_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row");
    QTest::newRow("Down Down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2;
    QTest::newRow("Down Up") << QList<int>{Qt::Key_Down, Qt::Key_Up} << 0;
    QTest::newRow("End") << QList<int>{Qt::Key_End} << 4;
    QTest::newRow("End Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0;
    QTest::newRow("Page Down") << QList<int>{Qt::Key_PageDown} << 4;
    QTest::newRow("Page Down Page Up") << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << 0;
  }
  void movingKeysMoveTheResultsNotTheCaret() {
    QFETCH(QList<int>, keys);
    QFETCH(int, row);
    Clips clips(kNames);
    JumpToFingerprint search(clips.list, "a");
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    // Left puts the caret at 0 while the text is one character long, so an End that reached the
    // field would show as position 1.
    QTest::keyClick(search.TextField(), Qt::Key_Left);
    QCOMPARE(search.TextField()->cursorPosition(), 0);
    for (const int key : keys) QTest::keyClick(search.TextField(), static_cast<Qt::Key>(key));
    QCOMPARE(search.Results()->currentRow(), row);
    QCOMPARE(search.TextField()->cursorPosition(), 0);
    QCOMPARE(search.TextField()->text(), QStringLiteral("a"));
  }

  void aDoubleClickChoosesThatResult() {
    Clips clips(kNames);
    JumpToFingerprint search(clips.list, "abba");
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    QListWidgetItem* third = search.Results()->item(2);
    // visualItemRect() gives viewport coordinates, so the clicks below go to the viewport and not
    // to the list widget.
    const QPoint at = search.Results()->visualItemRect(third).center();
    // A double click is the second click of a pair.
    QTest::mouseClick(search.Results()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(search.Results()->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(search.result(), int(QDialog::Accepted));
    QCOMPARE(search.ChosenSlot().value_or(-1), clips.SlotOf(third->text()));
  }

  void cancelCloses() {
    Clips clips(kNames);
    JumpToFingerprint search(clips.list, "a");
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    search.CancelButton()->click();
    QCOMPARE(search.result(), int(QDialog::Rejected));
    QVERIFY(!search.ChosenSlot());
  }

  void looksAsDesigned() {
    Clips clips(kNames);
    // Never shown: size, colours and captions must be set by the constructor.
    JumpToFingerprint search(clips.list, "a");
    QCOMPARE(search.windowTitle(), QStringLiteral("Jump to fingerprint"));
    QCOMPARE(search.size(), QSize(300, 400));
    QCOMPARE(search.palette().color(QPalette::Window), ToolkitColor(16708591));
    const TitledPanel* title = search.TitlePanel();
    QCOMPARE(title->Caption(), QStringLiteral("Search for text"));
    QVERIFY(title->CaptionFont().bold());
    QCOMPARE(title->TitleHeight(), 20);
    QCOMPARE(title->RoundRadius(), 12);
    QCOMPARE(title->BorderTop(), 4);
    QCOMPARE(title->BorderLeft(), 10);
    QVERIFY(title->StraightSeparation());
    QCOMPARE(title->BackgroundColor(), ToolkitColor(16708591));
    QCOMPARE(title->Color(), QColor(Qt::white));
    QVERIFY(!title->TabStop());
    QCOMPARE(search.CancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(search.CancelButton()->size(), QSize(80, 23));
    const auto* group = search.Results()->parentWidget();
    QCOMPARE(qobject_cast<const QGroupBox*>(group)->title(), QStringLiteral("Search results"));
    QVERIFY(!search.TextField()->accessibleName().isEmpty());
    QVERIFY(!search.Results()->accessibleName().isEmpty());
  }

  void isCentredOverTheMainWindow() {
    // The offsets are half of what the 300 by 400 window leaves free: (800 - 300) / 2 = 250 and
    // (600 - 400) / 2 = 100.
    QCOMPARE(JumpToFingerprint::PlaceOver(QRect(100, 50, 800, 600)), QPoint(100 + 250, 50 + 100));
    // A main window smaller than the search window gives negative offsets: (201 - 300) / 2 = -49.5
    // is expected as -49, so the half is cut towards zero.
    QCOMPARE(JumpToFingerprint::PlaceOver(QRect(0, 0, 201, 301)), QPoint(-49, -49));
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::JumpToFingerprintTest)
#include "jump_to_fingerprint_test.moc"
