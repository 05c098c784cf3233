#pragma once
// HourStrip: a strip of 24 cells, one per hour of the day, each marked or
// not; the Tolvane schedule of the preferences. A click or Space toggles an
// hour, Left and Right move between hours.
//
// The marks are kept for the run only. Screen readers get the strip's
// caption as its name and the marked hours as its description.
//
// Window thread only.
#include <QWidget>
#include <bitset>

namespace kaz::ui {

class HourStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHours = 24;
  static constexpr int kCellWidth = 11;
  static constexpr int kCellHeight = 14;

  // Every hour starts marked.
  explicit HourStrip(QWidget* parent = nullptr);

  bool IsMarked(int hour) const { return marked_.test(static_cast<std::size_t>(hour)); }
  void SetMarked(int hour, bool marked);
  // The hour that Space toggles.
  int CurrentHour() const { return current_; }
  // The hour under a point of the widget, -1 outside the cells.
  int HourAt(QPoint point) const;

  QSize sizeHint() const override;

 signals:
  void marksChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateDescription();

  std::bitset<kHours> marked_;
  int current_ = 0;
};

}  // namespace kaz::ui
