// The hour strip of the Tolvane schedule: its marks as text, clicks and
// drags, keys, the drawn focus and hour of the day, the tool tip, and what
// screen readers find and are told.
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "ui/hour_strip.h"

using kaz::ui::HourStrip;

namespace {

// Hour h covers the x range from h * kCell up to, but not including, (h + 1) * kCell. Tests
// multiply by this stride to aim the pointer and divide by it to turn a pixel back into an hour.
constexpr int kCell = HourStrip::kCellWidth;

// The middle of an hour's cell; hours outside 0 … 23 lie beyond the ends.
QPoint CellMiddle(int hour) { return {hour * kCell + kCell / 2, HourStrip::kCellHeight / 2}; }

// sendEvent delivers synchronously, so the strip has reacted by the time this returns. The button
// is the one that caused the event and held is the set still down after it: a press passes Left
// and Left, a move NoButton and Left, a release Left and NoButton.
void SendMouse(HourStrip& strip, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(strip.mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(&strip, &event);
}

// A strip under its caption in a window, as the preferences show it.
struct Window {
  Window() {
    auto* layout = new QVBoxLayout(&frame);
    caption = new QLabel(QStringLiteral("Tolvane schedule (hour of day):"), &frame);
    strip = new HourStrip(&frame);
    // The buddy link is what gives the strip its accessible name, checked in
    // ScreenReadersFindAListOfTheHours.
    caption->setBuddy(strip);
    layout->addWidget(caption);
    layout->addWidget(strip);
    // The strip hands its accessibility events to this function, which keeps them in order. The
    // lambda captures this, so a Window has to stay where it was built.
    strip->SetAccessibilityUpdater([this](QAccessibleEvent& event) { Record(event); });
  }

  // Shows the window and gives the strip the focus; the strip's own report
  // of the focused hour arrives queued.
  bool Focused() {
    frame.show();
    QApplication::setActiveWindow(&frame);
    // A widget gains the keyboard focus only in an active window, so the wait has to come before
    // setFocus. A false result means the window system did not activate the frame, and the calling
    // test fails at its QVERIFY.
    if (!QTest::qWaitForWindowActive(&frame)) return false;
    strip->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    return strip->hasFocus();
  }

  // Qt keeps one interface per object and owns it, so callers must not delete the result.
  QAccessibleInterface* Accessible() const { return QAccessible::queryAccessibleInterface(strip); }

  // A copy of what the tests compare, taken because the event itself lasts only for the call to
  // Record. The hour is -1 when the event carries no interface.
  struct Report {
    QAccessible::Event type;
    int hour;
    bool checkedChanged;
  };
  // Turns the event's interface into an hour by asking the strip's list for the child's index, so
  // the tests can compare plain numbers.
  void Record(QAccessibleEvent& event) {
    QAccessibleInterface* item = event.accessibleInterface();
    const int hour = item != nullptr ? Accessible()->indexOfChild(item) : -1;
    // The type is tested before the cast because only a StateChanged event is a
    // QAccessibleStateChangeEvent. changedStates() tells which states changed, not their new
    // values, so a hour switched on and one switched off record alike.
    const bool checked = event.type() == QAccessible::StateChanged &&
                         static_cast<QAccessibleStateChangeEvent&>(event).changedStates().checked;
    reports.push_back({event.type(), hour, checked});
  }
  // The hours reported with a type, in order.
  std::vector<int> Reported(QAccessible::Event type) const {
    std::vector<int> hours;
    for (const Report& report : reports) {
      // State changes that do not touch the checked state are left out here, so a StateChanged
      // query yields toggles alone. Repeats are kept: an hour toggled twice appears twice.
      if (report.type == type && (type != QAccessible::StateChanged || report.checkedChanged)) hours.push_back(report.hour);
    }
    return hours;
  }

  // Parent of the caption and the strip, and so the owner of both; the pointers below must not be
  // deleted.
  QWidget frame;
  QLabel* caption = nullptr;
  HourStrip* strip = nullptr;
  // Grows over the whole life of the Window. A test that cares about one step clears it just
  // before that step.
  std::vector<Report> reports;
};

// One character per hour, with the index as the hour: '1' is a marked hour and '0' an unmarked
// one.
QString Pattern(const char* text) { return QString::fromLatin1(text); }

// Also the state of a newly made strip, which the click and key tests take as their starting
// point.
const QString kAllOn = QString(24, QLatin1Char('1'));

// The hours whose cells hold pixels that differ between two pictures of the
// strip, or -1 for a difference outside every cell.
std::vector<int> HoursThatDiffer(const QImage& a, const QImage& b) {
  // The size of a bounds the scan of both pictures, so they must be equally large, and a picture
  // pixel is taken to be a strip pixel. The strip is 24 * kCell + 1 pixels wide; its last column
  // is a border like the other multiples of kCell, so x / kCell stays within 0 to 23 for the
  // pixels that count.
  std::vector<int> hours;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      // The shared borders belong to both neighbours; the inside tells.
      const int hour = x % kCell == 0 ? -2 : x / kCell;
      if (hour == -2) continue;
      if (std::find(hours.begin(), hours.end(), hour) == hours.end()) hours.push_back(hour);
    }
  }
  // The scan runs row by row, so a later hour may turn up first when its difference starts higher.
  // Sorting lets tests compare against a plain ascending list.
  std::sort(hours.begin(), hours.end());
  return hours;
}

QImage Picture(HourStrip& strip) { return strip.grab().toImage(); }

}  // namespace

// Qt Test runs the private slots as tests and feeds one from the slot of the same name ending in
// _data, once per row. The class has no fields: tests build their own strip or Window, so no marks
// or reports carry over between rows.
class HourStripTest : public QObject {
  Q_OBJECT

 private slots:
  // Column names and types must match the QFETCH lines of the test. The last row fixes that the
  // day ends at 24:00 rather than wrapping to 00:00.
  void HoursNameTheirStretchOfTheDay_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 0 << "00:00 to 01:00";
    QTest::newRow("morning") << 9 << "09:00 to 10:00";
    QTest::newRow("afternoon") << 14 << "14:00 to 15:00";
    QTest::newRow("last") << 23 << "23:00 to 24:00";
  }
  void HoursNameTheirStretchOfTheDay() {
    QFETCH(int, hour);
    QFETCH(QString, name);
    QCOMPARE(HourStrip::HourName(hour), name);
  }

  // The uneven patterns matter most: with a single mark at one end, a strip that read or wrote the
  // hours in reverse would fail.
  void HoursRoundTrip_data() {
    QTest::addColumn<QString>("hours");
    QTest::newRow("all on") << kAllOn;
    QTest::newRow("all off") << QString(24, QLatin1Char('0'));
    QTest::newRow("mixed") << Pattern("101100000000000011110001");
    QTest::newRow("only the last") << Pattern("000000000000000000000001");
    QTest::newRow("only the first") << Pattern("100000000000000000000000");
    QTest::newRow("alternating") << Pattern("010101010101010101010101");
  }
  void HoursRoundTrip() {
    QFETCH(QString, hours);
    HourStrip strip;
    QVERIFY(strip.SetHours(hours));
    QCOMPARE(strip.Hours(), hours);
    for (int hour = 0; hour < HourStrip::kHours; ++hour) {
      // Checks the marks one by one as well as the string, since Hours() could match by merely
      // echoing its input. The message names the hour that failed.
      QVERIFY2(strip.IsMarked(hour) == (hours[hour] == QLatin1Char('1')), qPrintable(QString::number(hour)));
    }
  }

  // The rows break either the length of 24 or the rule that only '0' and '1' may appear.
  void MalformedHoursKeepTheMarks_data() {
    QTest::addColumn<QString>("hours");
    QTest::newRow("empty") << QString();
    QTest::newRow("one short") << Pattern("11111111111111111111111");
    QTest::newRow("one long") << Pattern("1111111111111111111111111");
    QTest::newRow("a two") << Pattern("111111111111211111111111");
    QTest::newRow("a blank") << Pattern("00000000000 000000000000");
    QTest::newRow("letters") << Pattern("onononononononononononon");
  }
  void MalformedHoursKeepTheMarks() {
    QFETCH(QString, hours);
    HourStrip strip;
    // A mixed pattern exposes a string applied partway. With the row "a two", copying up to the
    // bad character would already have switched hour 2 on, where this pattern has it off.
    const QString before = Pattern("110011001100110011001100");
    QVERIFY(strip.SetHours(before));
    QSignalSpy changed(&strip, &HourStrip::marksChanged);
    QVERIFY(!strip.SetHours(hours));
    QCOMPARE(strip.Hours(), before);
    QCOMPARE(changed.count(), 0);
  }

  void SettingHoursSignalsOnlyAChange() {
    HourStrip strip;
    QSignalSpy changed(&strip, &HourStrip::marksChanged);
    QVERIFY(strip.SetHours(kAllOn));
    // The new strip is already all on, so this call succeeds without a signal. The next one
    // changes 24 hours and still signals once, for the call and not per hour.
    QCOMPARE(changed.count(), 0);
    QVERIFY(strip.SetHours(Pattern("000000000000000000000000")));
    QCOMPARE(changed.count(), 1);
  }

  void HourAtFindsTheCells_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("hour");
    QTest::newRow("first pixel") << QPoint(0, 0) << 0;
    // The bottom border row, y equal to kCellHeight, still belongs to the cell; one pixel further
    // down, as in the row "below", does not.
    QTest::newRow("end of the first cell") << QPoint(kCell - 1, HourStrip::kCellHeight) << 0;
    QTest::newRow("start of the second") << QPoint(kCell, 5) << 1;
    QTest::newRow("end of the last") << QPoint(24 * kCell - 1, 5) << 23;
    // This column is the closing border: it lies inside the widget, yet belongs to no hour.
    QTest::newRow("past the last") << QPoint(24 * kCell, 5) << -1;
    QTest::newRow("above") << QPoint(5, -1) << -1;
    QTest::newRow("below") << QPoint(5, HourStrip::kCellHeight + 1) << -1;
    // Integer division truncates towards zero, so -1 / kCell would come out as hour 0. Negative
    // positions need a check of their own.
    QTest::newRow("left of it") << QPoint(-1, 5) << -1;
  }
  void HourAtFindsTheCells() {
    QFETCH(QPoint, point);
    QFETCH(int, hour);
    HourStrip strip;
    QCOMPARE(strip.HourAt(point), hour);
  }

  void KeepsItsDrawnSize() {
    HourStrip strip;
    // Neighbouring cells share a border line, so one extra pixel each way closes the last cell at
    // the right and at the bottom.
    QCOMPARE(strip.size(), QSize(24 * kCell + 1, HourStrip::kCellHeight + 1));
    QCOMPARE(strip.sizeHint(), strip.size());
  }

  void ClickTogglesAnHour_data() {
    QTest::addColumn<int>("hour");
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 11;
    QTest::newRow("last") << 23;
  }
  void ClickTogglesAnHour() {
    QFETCH(int, hour);
    Window w;
    w.frame.show();
    QSignalSpy changed(w.strip, &HourStrip::marksChanged);
    QTest::mouseClick(w.strip, Qt::LeftButton, {}, CellMiddle(hour));
    QString expected = kAllOn;
    expected[hour] = QLatin1Char('0');
    QCOMPARE(w.strip->Hours(), expected);
    // A click moves the current hour as well as toggling the mark, so keys continue from the
    // clicked hour.
    QCOMPARE(w.strip->CurrentHour(), hour);
    QCOMPARE(changed.count(), 1);
    QTest::mouseClick(w.strip, Qt::LeftButton, {}, CellMiddle(hour));
    QCOMPARE(w.strip->Hours(), kAllOn);
    // The spy's count runs on from the first click: one signal per toggle gives two.
    QCOMPARE(changed.count(), 2);
    // Other buttons leave the marks alone.
    QTest::mouseClick(w.strip, Qt::RightButton, {}, CellMiddle(hour));
    QCOMPARE(w.strip->Hours(), kAllOn);
  }

  // Pressing gives the hour the opposite of its mark; every hour the pointer
  // then passes takes that mark, whatever it had, also on the way back, when
  // the pointer strays off the strip or moves faster than one cell per event.
  void DragGivesEveryHourPassedTheFirstMark_data() {
    // The "after" patterns follow from the start hour alone. In the second row hour 14 is off, so
    // the drag switches on: 13 to 10 become '1', while hour 8, not reached, stays '0'.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("path");  // cells passed; below 0 and above 23 lie off the ends
    QTest::addColumn<int>("pointerY");
    QTest::addColumn<QString>("after");
    QTest::newRow("right over marked hours")
        << kAllOn << 3 << QList<int>{4, 5, 6, 7, 8} << 7 << Pattern("111000000111111111111111");
    QTest::newRow("left over mixed hours, marking")
        << Pattern("111111110101010111111111") << 14 << QList<int>{13, 12, 11, 10} << 7
        << Pattern("111111110111111111111111");
    QTest::newRow("from a marked hour over mixed ones, unmarking")
        << Pattern("000011110101010100000000") << 4 << QList<int>{5, 6, 7, 8, 9, 10, 11, 12} << 7
        << Pattern("000000000000010100000000");
    // A single move from 2 to 12 must fill the gap: hours 2 to 12, eleven in all, go off although
    // no event came from 3 to 11.
    QTest::newRow("in one jump") << kAllOn << 2 << QList<int>{12} << 7 << Pattern("110000000000011111111111");
    // The pointer turns at 10 and comes back to 6, yet 5 to 10 stay off; passing an hour again
    // does not toggle it back.
    QTest::newRow("out and back") << kAllOn << 5 << QList<int>{8, 10, 7, 6} << 7
                                  << Pattern("111110000001111111111111");
    QTest::newRow("past the last hour") << kAllOn << 20 << QList<int>{22, 30} << 7
                                        << Pattern("111111111111111111110000");
    QTest::newRow("past the first hour") << kAllOn << 2 << QList<int>{-4} << 7 << Pattern("000111111111111111111111");
    QTest::newRow("above the strip") << kAllOn << 9 << QList<int>{10, 11} << -20
                                     << Pattern("111111111000111111111111");
  }
  void DragGivesEveryHourPassedTheFirstMark() {
    QFETCH(QString, before);
    QFETCH(int, start);
    QFETCH(QList<int>, path);
    QFETCH(int, pointerY);
    QFETCH(QString, after);
    Window w;
    w.frame.show();
    QVERIFY(w.strip->SetHours(before));
    // SetHours reports its own changes, so the reports are cleared and the spy is made only after
    // it. Both then hold the drag alone.
    w.reports.clear();
    QSignalSpy changed(w.strip, &HourStrip::marksChanged);
    SendMouse(*w.strip, QEvent::MouseButtonPress, CellMiddle(start), Qt::LeftButton, Qt::LeftButton);
    QPoint at;
    for (int cell : path) {
      // For cell -4 or 30 this lies beyond the strip's ends. A widget holding the mouse during a
      // drag gets such positions too.
      at = QPoint(cell * kCell + kCell / 2, pointerY);
      SendMouse(*w.strip, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    SendMouse(*w.strip, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w.strip->Hours(), after);
    // A drag off an end leaves the current hour at that end: -4 gives 0 and 30 gives 23. The path
    // must not be empty, or back() has nothing to return.
    QCOMPARE(w.strip->CurrentHour(), std::clamp(path.back(), 0, 23));
    // How many signals a drag sends is left open, since one move may change several hours.
    QVERIFY(changed.count() >= 1);
    // Every hour that changed was told to screen readers, once.
    std::vector<int> told = w.Reported(QAccessible::StateChanged);
    std::sort(told.begin(), told.end());
    std::vector<int> differing;
    for (int hour = 0; hour < 24; ++hour) {
      if (before[hour] != after[hour]) differing.push_back(hour);
    }
    // The reports are sorted but not thinned, so an hour told twice would make the lists differ in
    // length. This holds for "out and back", where the pointer crosses 7 to 9 twice.
    QCOMPARE(told, differing);

    // After the release, moving the pointer changes nothing.
    SendMouse(*w.strip, QEvent::MouseMove, CellMiddle(0), Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.strip->Hours(), after);
  }

  // A press beside the cells starts no drag: moving on over the hours with
  // the button held leaves them as they are.
  void PressBesideTheCellsDragsNothing() {
    Window w;
    w.frame.show();
    const QPoint beside(24 * kCell, HourStrip::kCellHeight / 2);
    QCOMPARE(w.strip->HourAt(beside), -1);
    SendMouse(*w.strip, QEvent::MouseButtonPress, beside, Qt::LeftButton, Qt::LeftButton);
    // These moves do land on marked hours, so a strip that took its mark from the first move
    // instead of the press would switch them off.
    for (int hour : {23, 20, 15}) SendMouse(*w.strip, QEvent::MouseMove, CellMiddle(hour), Qt::NoButton, Qt::LeftButton);
    SendMouse(*w.strip, QEvent::MouseButtonRelease, CellMiddle(15), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w.strip->Hours(), kAllOn);
  }

  void Keys_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("after");
    QTest::newRow("right") << 0 << QList<int>{Qt::Key_Right} << 1 << kAllOn;
    QTest::newRow("left") << 7 << QList<int>{Qt::Key_Left, Qt::Key_Left} << 5 << kAllOn;
    QTest::newRow("left stops at the first hour") << 1 << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left} << 0
                                                  << kAllOn;
    QTest::newRow("right stops at the last hour") << 22 << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}
                                                  << 23 << kAllOn;
    QTest::newRow("home") << 12 << QList<int>{Qt::Key_Home} << 0 << kAllOn;
    QTest::newRow("end") << 5 << QList<int>{Qt::Key_End} << 23 << kAllOn;
    QTest::newRow("space toggles") << 4 << QList<int>{Qt::Key_Space} << 4 << Pattern("111101111111111111111111");
    QTest::newRow("space twice restores") << 4 << QList<int>{Qt::Key_Space, Qt::Key_Space} << 4 << kAllOn;
    // From 0, two steps right reach 2 and Space switches it off; one more step reaches 3, which
    // goes off too. The current hour ends at 3.
    QTest::newRow("walk and toggle")
        << 0 << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Space, Qt::Key_Right, Qt::Key_Space} << 3
        << Pattern("110011111111111111111111");
    QTest::newRow("both ends") << 9 << QList<int>{Qt::Key_End, Qt::Key_Space, Qt::Key_Home, Qt::Key_Space} << 0
                               << Pattern("011111111111111111111110");
  }
  void Keys() {
    QFETCH(int, start);
    QFETCH(QList<int>, keys);
    QFETCH(int, current);
    QFETCH(QString, after);
    Window w;
    QVERIFY(w.Focused());
    w.strip->SetCurrentHour(start);
    // The column holds plain ints. Without the cast, keyClick would pick its char overload and
    // narrow the key code.
    for (int key : keys) QTest::keyClick(w.strip, static_cast<Qt::Key>(key));
    QCOMPARE(w.strip->CurrentHour(), current);
    QCOMPARE(w.strip->Hours(), after);
  }

  void MovingSignalsNoMarkChange() {
    Window w;
    QVERIFY(w.Focused());
    QSignalSpy changed(w.strip, &HourStrip::marksChanged);
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Left, Qt::Key_Home}) QTest::keyClick(w.strip, key);
    QCOMPARE(changed.count(), 0);
  }

  // The outline follows the current hour, and shows only with the focus.
  void FocusOutlinesTheCurrentHour() {
    Window w;
    QVERIFY(w.Focused());
    w.strip->SetCurrentHour(5);
    const QImage onFive = Picture(*w.strip);
    QTest::keyClick(w.strip, Qt::Key_Right);
    const QImage onSix = Picture(*w.strip);
    // Both hours differ: 5 loses the outline and 6 gains it. The extra parentheses keep the comma
    // inside the braces from splitting the macro's arguments.
    QCOMPARE(HoursThatDiffer(onFive, onSix), (std::vector<int>{5, 6}));

    w.strip->clearFocus();
    QVERIFY(!w.strip->hasFocus());
    const QImage unfocused = Picture(*w.strip);
    QCOMPARE(HoursThatDiffer(onSix, unfocused), (std::vector<int>{6}));
  }

  void HourOfDayIsMarked_data() {
    QTest::addColumn<QString>("hours");
    QTest::newRow("on marked hours") << kAllOn;
    QTest::newRow("on unmarked hours") << QString(24, QLatin1Char('0'));
  }
  void HourOfDayIsMarked() {
    QFETCH(QString, hours);
    Window w;
    w.frame.show();
    QVERIFY(w.strip->SetHours(hours));
    int now = 14;
    // SetClock reads the new clock at once, as the next check shows. The lambda refers to now, so
    // assigning to it later changes what the next reading returns.
    w.strip->SetClock([&now] { return now; });
    QCOMPARE(w.strip->HourOfDay(), 14);
    const QImage atTwo = Picture(*w.strip);
    now = 15;
    // Unchanged until the clock is read again.
    QCOMPARE(w.strip->HourOfDay(), 14);
    w.strip->ReadClock();
    QCOMPARE(w.strip->HourOfDay(), 15);
    const QImage atThree = Picture(*w.strip);
    // The sign leaves 14 and appears on 15, and nothing else is redrawn differently. The two rows
    // make sure it stands out on marked and unmarked cells alike.
    QCOMPARE(HoursThatDiffer(atTwo, atThree), (std::vector<int>{14, 15}));
  }

  void ToolTipSaysTheHourAndTheHourOfDay() {
    Window w;
    w.frame.show();
    w.strip->SetClock([] { return 9; });
    w.strip->SetMarked(3, false);
    QCOMPARE(w.strip->ToolTipFor(3), QStringLiteral("03:00 to 04:00: off\nNow: 09:00 to 10:00"));
    QCOMPARE(w.strip->ToolTipFor(9), QStringLiteral("09:00 to 10:00: on\nNow: 09:00 to 10:00"));

    QHelpEvent request(QEvent::ToolTip, CellMiddle(3), w.strip->mapToGlobal(CellMiddle(3)));
    QApplication::sendEvent(w.strip, &request);
    // Asks again for a while, so the tip need not be up the moment the event returns.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), w.strip->ToolTipFor(3));
    // The tool tip is shared by the whole application, so one left showing could satisfy a later
    // check.
    QToolTip::hideText();
  }

  void ScreenReadersFindAListOfTheHours() {
    Window w;
    w.frame.show();
    const QString hours = Pattern("001111111111111111100011");
    QVERIFY(w.strip->SetHours(hours));
    w.strip->SetClock([] { return 20; });
    QAccessibleInterface* list = w.Accessible();
    QVERIFY(list != nullptr);
    QCOMPARE(list->role(), QAccessible::List);
    // Named by its caption, the label whose buddy it is.
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Tolvane schedule (hour of day):"));
    QCOMPARE(list->childCount(), 24);
    QStringList names;
    for (int hour = 0; hour < 24; ++hour) {
      QAccessibleInterface* item = list->child(hour);
      QVERIFY(item != nullptr);
      // The same interface every time, as screen readers keep its path.
      QCOMPARE(list->child(hour), item);
      QCOMPARE(item->role(), QAccessible::ListItem);
      QCOMPARE(item->parent(), list);
      QCOMPARE(list->indexOfChild(item), hour);
      names << item->text(QAccessible::Name);
      const bool on = hours[hour] == QLatin1Char('1');
      QVERIFY(item->state().checkable);
      // The states are bit-fields, which cannot bind to QCOMPARE's reference parameters; bool()
      // makes a plain value of the matching type.
      QCOMPARE(bool(item->state().checked), on);
      QVERIFY(item->text(QAccessible::Description).startsWith(on ? QStringLiteral("on") : QStringLiteral("off")));
      QCOMPARE(item->text(QAccessible::Description).contains(QStringLiteral("the hour now")), hour == 20);
      // Accessible rectangles are in screen coordinates, so the cell's corner is mapped while its
      // size carries over. childAt below takes screen coordinates as well.
      const QRect cell(w.strip->mapToGlobal(HourStrip::CellRect(hour).topLeft()), HourStrip::CellRect(hour).size());
      QCOMPARE(item->rect(), cell);
      QCOMPARE(list->childAt(cell.center().x(), cell.center().y()), item);
    }
    QCOMPARE(names.first(), QStringLiteral("00:00 to 01:00"));
    QCOMPARE(names.at(13), QStringLiteral("13:00 to 14:00"));
    QCOMPARE(names.last(), QStringLiteral("23:00 to 24:00"));
    // removeDuplicates returns how many entries it dropped, so 0 means 24 distinct names.
    QCOMPARE(names.removeDuplicates(), 0);
    QVERIFY(list->child(24) == nullptr);
    QVERIFY(list->child(-1) == nullptr);
  }

  void SpaceChangesTheCheckedStateAndTellsIt() {
    Window w;
    QVERIFY(w.Focused());
    w.strip->SetCurrentHour(5);
    // Fetched once and asked again after the toggles: the interface must answer from the strip's
    // present marks, not from a copy made here.
    QAccessibleInterface* five = w.Accessible()->child(5);
    QVERIFY(five->state().checked);
    QVERIFY(five->state().focused);
    QVERIFY(!w.Accessible()->child(6)->state().focused);
    w.reports.clear();
    QTest::keyClick(w.strip, Qt::Key_Space);
    QVERIFY(!five->state().checked);
    QVERIFY(five->text(QAccessible::Description).startsWith(QStringLiteral("off")));
    QCOMPARE(w.Reported(QAccessible::StateChanged), (std::vector<int>{5}));
    QTest::keyClick(w.strip, Qt::Key_Space);
    QVERIFY(five->state().checked);
    QCOMPARE(w.Reported(QAccessible::StateChanged), (std::vector<int>{5, 5}));
  }

  void SettingHoursTellsOnlyTheChangedOnes() {
    Window w;
    QVERIFY(w.strip->SetHours(Pattern("111111111111111111111111")));
    // Setting the marks a strip already has tells nothing. The second pattern differs at 0, 11 and
    // 23, and just those are reported, though the window was never shown.
    QVERIFY(w.reports.empty());
    QVERIFY(w.strip->SetHours(Pattern("011111111110111111111110")));
    QCOMPARE(w.Reported(QAccessible::StateChanged), (std::vector<int>{0, 11, 23}));
  }

  void FocusedHourIsReportedAsItMoves() {
    Window w;
    // Set before the strip has the focus, so this move goes unreported and the list below starts
    // with 8.
    w.strip->SetCurrentHour(8);
    QVERIFY(w.Focused());
    // Gaining the focus tells the current hour, after the strip.
    QTRY_COMPARE(w.Reported(QAccessible::Focus), (std::vector<int>{8}));
    QCOMPARE(w.Accessible()->focusChild(), w.Accessible()->child(8));
    QTest::keyClick(w.strip, Qt::Key_Right);
    QTest::keyClick(w.strip, Qt::Key_Home);
    // At the first hour Left moves nothing, so nothing is told.
    QTest::keyClick(w.strip, Qt::Key_Left);
    QTest::keyClick(w.strip, Qt::Key_End);
    // Right goes from 8 to 9, Home to 0, Left stays there, and End goes to 23.
    QCOMPARE(w.Reported(QAccessible::Focus), (std::vector<int>{8, 9, 0, 23}));
    QCOMPARE(w.Accessible()->focusChild(), w.Accessible()->child(23));
    QVERIFY(w.Accessible()->child(23)->state().focused);

    // Without the focus the hour moves silently.
    w.strip->clearFocus();
    w.strip->SetCurrentHour(3);
    QCOMPARE(w.Reported(QAccessible::Focus).size(), std::size_t{4});
    QVERIFY(w.Accessible()->focusChild() == nullptr);
  }

  // A click that brings the focus reports the clicked hour, once.
  void ClickFocusReportsTheClickedHourOnce() {
    Window w;
    // Something else must hold the focus first, or the click would not bring it to the strip.
    auto* before = new QLineEdit(&w.frame);
    w.frame.layout()->addWidget(before);
    w.frame.show();
    QApplication::setActiveWindow(&w.frame);
    QVERIFY(QTest::qWaitForWindowActive(&w.frame));
    before->setFocus();
    QVERIFY(before->hasFocus());
    // Activating the window may have focused the strip on its way.
    QCoreApplication::processEvents();
    w.reports.clear();
    QTest::mouseClick(w.strip, Qt::LeftButton, {}, CellMiddle(12));
    QVERIFY(w.strip->hasFocus());
    // Lets a queued focus report arrive, so a second one for the same click would show in the
    // list.
    QCoreApplication::processEvents();
    QCOMPARE(w.Reported(QAccessible::Focus), (std::vector<int>{12}));
    QCOMPARE(w.Reported(QAccessible::StateChanged), (std::vector<int>{12}));
  }

  void ToggleActionTogglesTheHour() {
    Window w;
    w.frame.show();
    QSignalSpy changed(w.strip, &HourStrip::marksChanged);
    QAccessibleActionInterface* actions = w.Accessible()->child(7)->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Must do all that a click does: flip the mark, make the hour current and signal once.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!w.strip->IsMarked(7));
    QCOMPARE(w.strip->CurrentHour(), 7);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!w.Accessible()->child(7)->state().checked);
  }

  void HourInterfacesGoWithTheStrip() {
    auto strip = std::make_unique<HourStrip>();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(strip.get());
    // Ids are kept rather than pointers, as the interfaces die with the strip and must not be
    // touched afterwards. A lookup by id stays valid and gives null once the interface is gone.
    const QAccessible::Id first = QAccessible::uniqueId(list->child(0));
    const QAccessible::Id last = QAccessible::uniqueId(list->child(23));
    // Shows that the id resolves while the strip lives; otherwise the null results below would
    // prove nothing.
    QVERIFY(QAccessible::accessibleInterface(first) != nullptr);
    strip.reset();
    QVERIFY(QAccessible::accessibleInterface(first) == nullptr);
    QVERIFY(QAccessible::accessibleInterface(last) == nullptr);
  }
};

// Supplies main() with a QApplication, which widgets need. The .moc include follows because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(HourStripTest)
#include "hour_strip_test.moc"
