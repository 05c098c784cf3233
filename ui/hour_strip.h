#pragma once
// HourStrip: a strip of 24 cells, one per hour of the day, each marked
// ("on") or not ("off"); the Tolvane schedule of the preferences.
//
// Mouse: a click toggles an hour; pressing and dragging gives every hour the
// pointer passes the state the press gave the first one. Keyboard: Left and
// Right move the current hour (stopping at the ends), Home and End go to the
// first and the last, Space toggles the current hour; with the focus the
// current hour is outlined. The hour of the day (the clock's, read again
// every half minute while the strip is shown) carries a small mark and is
// named in the tool tip.
//
// Screen readers find a list, named by the strip's caption (its label's
// text when it has no accessible name of its own), of 24 checkable items
// named "00:00 to 01:00" … "23:00 to 24:00", checked while the hour is on,
// with "on"/"off" as their description. The current hour is the focused
// item, and every change of an hour's mark is reported as a change of its
// checked state. The interfaces are registered for every strip by the
// first strip made.
//
// Thread rule: window thread only.
#include <QString>
#include <QWidget>
#include <bitset>
#include <functional>

class QAccessibleEvent;
class QTimer;

namespace kaz::ui {

class HourStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHours = 24;
  static constexpr int kCellWidth = 11;
  static constexpr int kCellHeight = 14;

  // The hour of the day, 0 to 23.
  using Clock = std::function<int()>;
  // Hands an accessibility event to screen readers.
  using AccessibilityUpdater = std::function<void(QAccessibleEvent& event)>;

  // Every hour starts marked; the clock is the wall clock and the events go
  // to QAccessible::updateAccessibility.
  explicit HourStrip(QWidget* parent = nullptr);
  ~HourStrip() override;

  // The name of an hour as screen readers and the tool tip say it:
  // "07:00 to 08:00".
  static QString HourName(int hour);

  bool IsMarked(int hour) const { return hour >= 0 && hour < kHours && marked_.test(static_cast<std::size_t>(hour)); }
  void SetMarked(int hour, bool marked);

  // The marks as 24 characters, '1' for a marked hour and '0' for another,
  // the first for 00:00 to 01:00.
  QString Hours() const;
  // Takes marks in the form Hours() gives; anything else (another length,
  // another character) is refused with false and the marks stay.
  bool SetHours(const QString& hours);

  // The hour that Space toggles and the focus outlines.
  int CurrentHour() const { return current_; }
  // Moves the current hour; hours outside 0 … 23 are ignored.
  void SetCurrentHour(int hour);

  // The hour of the day the strip marks, as the clock said when last read.
  int HourOfDay() const { return hourOfDay_; }
  // Replaces the clock (tests); it is read at once.
  void SetClock(Clock clock);
  // Replaces where the accessibility events go (tests).
  void SetAccessibilityUpdater(AccessibilityUpdater updater);

  // The hour under a point of the widget, -1 outside the cells.
  int HourAt(QPoint point) const;
  // The cell of an hour, in widget coordinates.
  static QRect CellRect(int hour);
  // The tool tip over an hour: its name and state, and the hour of the day.
  QString ToolTipFor(int hour) const;

  QSize sizeHint() const override;

 public slots:
  // Reads the clock again and redraws when the hour of the day has turned.
  void ReadClock();

 signals:
  // One or more hours changed their mark.
  void marksChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Sets one hour's mark without emitting marksChanged; true when it changed.
  bool ApplyMark(int hour, bool marked);
  void UpdateDescription();
  // Tells screen readers that the current hour has the focus.
  void ReportFocus();
  void ReportCheckedChange(int hour);

  std::bitset<kHours> marked_;
  int current_ = 0;
  int hourOfDay_ = 0;
  // The hour last reported as focused since the strip gained the focus,
  // -1 for none.
  int reportedFocus_ = -1;
  // While the left button is held after a press on a cell: the mark it gave
  // and the hour the pointer was last on.
  bool dragging_ = false;
  bool dragMark_ = false;
  int dragHour_ = -1;
  Clock clock_;
  AccessibilityUpdater updater_;
  QTimer* clockTimer_ = nullptr;
};

}  // namespace kaz::ui
