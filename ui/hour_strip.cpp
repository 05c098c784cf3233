/*
 * Keeps one bit per hour and a current hour, and draws both as a row of cells. Mouse and keyboard
 * input move the current hour and change marks through SetMarked, the one place that refreshes the
 * description, asks for a repaint and emits marksChanged together. A custom accessible interface,
 * installed with the first strip, reads the same state, so a screen reader hears what the cells
 * show.
 */
#include "ui/hour_strip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

namespace kaz::ui {
namespace {

// What a screen reader finds: a list named by the strip's caption, whose
// value is the hour the keyboard is on and whether it is marked.
class HourStripAccessible : public QAccessibleWidget {
 public:
  explicit HourStripAccessible(HourStrip* strip) : QAccessibleWidget(strip, QAccessible::List) {}

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Value) return QAccessibleWidget::text(kind);
    const auto* strip = static_cast<const HourStrip*>(widget());
    const int hour = strip->CurrentHour();
    return QStringLiteral("%1:00 %2").arg(hour).arg(strip->IsMarked(hour) ? QStringLiteral("marked")
                                                                           : QStringLiteral("not marked"));
  }
};

// Qt offers the factory objects of many classes; returning null leaves the others to its other
// factories. The class name is checked before the cast, which is valid only for a strip.
QAccessibleInterface* HourStripInterface(const QString& className, QObject* object) {
  if (className != QLatin1String(HourStrip::staticMetaObject.className()) || object == nullptr ||
      !object->isWidgetType()) {
    return nullptr;
  }
  return new HourStripAccessible(static_cast<HourStrip*>(object));
}

// The event only announces the change; its wording comes from HourStripAccessible::text, so the
// strip's state must be up to date before this call.
void TellScreenReaders(HourStrip* strip) {
  QAccessibleValueChangeEvent change(strip, strip->CurrentHour());
  QAccessible::updateAccessibility(&change);
}

}  // namespace

HourStrip::HourStrip(QWidget* parent) : QWidget(parent) {
  // Qt asks its factories for every widget class; ours answers for strips.
  static const bool registered = [] {
    QAccessible::installFactory(HourStripInterface);
    return true;
  }();
  (void)registered;
  // Sets the bits directly, so marksChanged isn't emitted for the initial state; the description
  // has to be refreshed by hand below.
  marked_.set();
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
  UpdateDescription();
}

// The extra pixel holds the right and bottom outline of the last cell: 24 * 11 + 1 = 265 wide and
// 14 + 1 = 15 high.
QSize HourStrip::sizeHint() const { return {kHours * kCellWidth + 1, kCellHeight + 1}; }

void HourStrip::SetMarked(int hour, bool marked) {
  // The range is tested first because IsMarked throws for an hour outside the bitset. Setting the
  // value an hour already has emits nothing, so a listener may call back with the same value
  // without looping.
  if (hour < 0 || hour >= kHours || IsMarked(hour) == marked) return;
  marked_.set(static_cast<std::size_t>(hour), marked);
  UpdateDescription();
  update();
  emit marksChanged();
}

int HourStrip::HourAt(QPoint point) const {
  // Negative x is refused before the division, which would round -5 / 11 to hour 0. At the right
  // end x = 263 gives hour 23, while the outline at x = 264 gives 24 and so -1.
  if (point.x() < 0 || point.y() < 0 || point.y() > kCellHeight) return -1;
  const int hour = point.x() / kCellWidth;
  return hour < kHours ? hour : -1;
}

void HourStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colors = palette();
  const bool enabled = isEnabled();
  for (int hour = 0; hour < kHours; ++hour) {
    const QRect cell(hour * kCellWidth, 0, kCellWidth, kCellHeight);
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor fill = IsMarked(hour) ? colors.color(group, QPalette::Highlight) : colors.color(QPalette::Base);
    painter.fillRect(cell, fill);
    painter.setPen(colors.color(QPalette::Mid));
    // The outline is drawn one pixel beyond the cell's width and height, so neighbours share a
    // line; the next cell's fill covers it and its own outline draws it again.
    painter.drawRect(cell);
  }
  if (hasFocus()) {
    painter.setPen(QPen(colors.color(QPalette::WindowText), 1, Qt::DotLine));
    painter.drawRect(QRect(current_ * kCellWidth + 1, 1, kCellWidth - 2, kCellHeight - 2));
  }
}

void HourStrip::mousePressEvent(QMouseEvent* event) {
  const int hour = HourAt(event->position().toPoint());
  // Other buttons and points outside the cells go to the base class and change nothing.
  if (event->button() != Qt::LeftButton || hour < 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  current_ = hour;
  SetMarked(hour, !IsMarked(hour));
  update();
}

void HourStrip::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      // Adding 24 before the modulo keeps the value from going negative: from hour 0, (0 + 23) %
      // 24 wraps to 23.
      current_ = (current_ + kHours - 1) % kHours;
      break;
    case Qt::Key_Right:
      current_ = (current_ + 1) % kHours;
      break;
    case Qt::Key_Space:
      SetMarked(current_, !IsMarked(current_));
      break;
    default:
      QWidget::keyPressEvent(event);
      // Returns early so that an unhandled key neither repaints nor announces a change.
      return;
  }
  update();
  TellScreenReaders(this);
}

void HourStrip::UpdateDescription() {
  QStringList hours;
  for (int hour = 0; hour < kHours; ++hour) {
    if (IsMarked(hour)) hours.append(QString::number(hour));
  }
  setAccessibleDescription(hours.isEmpty() ? QStringLiteral("No hour marked")
                                           : QStringLiteral("Marked hours: ") + hours.join(QStringLiteral(", ")));
}

}  // namespace kaz::ui
