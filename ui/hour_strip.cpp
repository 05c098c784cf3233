#include "ui/hour_strip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <array>
#include <mutex>

namespace kaz::ui {
namespace {

// How often a shown strip looks whether the hour of the day has turned.
constexpr int kClockIntervalMs = 30'000;

QString StateWord(bool marked) { return marked ? QStringLiteral("on") : QStringLiteral("off"); }

// One hour of the strip as a screen reader finds it: a checkable list item
// named after the hour. It has no object of its own, so it holds the strip
// weakly and is invalid once the strip is gone.
class HourAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  HourAccessible(HourStrip* strip, int hour) : strip_(strip), hour_(hour) {}

  int Hour() const { return hour_; }
  const HourStrip* Strip() const { return strip_.data(); }

  bool isValid() const override { return !strip_.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return strip_ ? strip_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return strip_ ? QAccessible::queryAccessibleInterface(strip_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    if (!strip_) return {};
    switch (kind) {
      case QAccessible::Name:
        return HourStrip::HourName(hour_);
      case QAccessible::Description: {
        QString description = StateWord(strip_->IsMarked(hour_));
        if (hour_ == strip_->HourOfDay()) description += QStringLiteral(", the hour now");
        return description;
      }
      case QAccessible::Help:
        return strip_->whatsThis();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!strip_) return {};
    const QRect cell = HourStrip::CellRect(hour_);
    return {strip_->mapToGlobal(cell.topLeft()), cell.size()};
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!strip_) {
      state.invalid = true;
      return state;
    }
    state.checkable = true;
    state.checked = strip_->IsMarked(hour_);
    state.focusable = true;
    state.focused = strip_->hasFocus() && strip_->CurrentHour() == hour_;
    state.disabled = !strip_->isEnabled();
    state.invisible = !strip_->isVisible();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // QAccessibleActionInterface: toggling the hour, as Space does, and
  // making it the current hour.
  QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
  void doAction(const QString& actionName) override {
    if (!strip_ || !strip_->isEnabled()) return;
    if (actionName == toggleAction()) {
      strip_->SetCurrentHour(hour_);
      strip_->SetMarked(hour_, !strip_->IsMarked(hour_));
    } else if (actionName == setFocusAction()) {
      strip_->setFocus(Qt::OtherFocusReason);
      strip_->SetCurrentHour(hour_);
    }
  }
  QStringList keyBindingsForAction(const QString& actionName) const override {
    if (actionName == toggleAction()) return {QStringLiteral("Space")};
    return {};
  }

 private:
  QPointer<HourStrip> strip_;
  int hour_;
};

// The strip as a screen reader finds it: a list of the 24 hours. Its name,
// description and states are those of the widget; the name falls back to
// the label whose buddy it is.
class HourStripAccessible : public QAccessibleWidget {
 public:
  explicit HourStripAccessible(HourStrip* strip) : QAccessibleWidget(strip, QAccessible::List) {}

  // The toolkit's cache deletes this interface with the strip; the hours'
  // interfaces, registered by this one, go with it.
  ~HourStripAccessible() override {
    for (const QAccessible::Id id : hours_) {
      if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
  }

  int childCount() const override { return HourStrip::kHours; }

  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= HourStrip::kHours) return nullptr;
    QAccessible::Id& id = hours_[static_cast<std::size_t>(index)];
    if (id == 0) id = QAccessible::registerAccessibleInterface(new HourAccessible(Strip(), index));
    return QAccessible::accessibleInterface(id);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* hour = dynamic_cast<const HourAccessible*>(child);
    if (hour == nullptr || hour->Strip() != Strip()) return -1;
    return hour->Hour();
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    return child(Strip()->HourAt(Strip()->mapFromGlobal(QPoint(x, y))));
  }

  QAccessibleInterface* focusChild() const override {
    if (!Strip()->hasFocus()) return nullptr;
    return child(Strip()->CurrentHour());
  }

 private:
  HourStrip* Strip() const { return static_cast<HourStrip*>(widget()); }

  // The registered interfaces of the hours, 0 until first asked for.
  mutable std::array<QAccessible::Id, HourStrip::kHours> hours_{};
};

QAccessibleInterface* HourStripFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(HourStrip::staticMetaObject.className())) return nullptr;
  auto* strip = qobject_cast<HourStrip*>(object);
  return strip != nullptr ? new HourStripAccessible(strip) : nullptr;
}

bool IsHoursText(const QString& hours) {
  if (hours.size() != HourStrip::kHours) return false;
  return std::all_of(hours.begin(), hours.end(),
                     [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('1'); });
}

}  // namespace

HourStrip::HourStrip(QWidget* parent)
    : QWidget(parent),
      clock_([] { return QTime::currentTime().hour(); }),
      updater_([](QAccessibleEvent& event) { QAccessible::updateAccessibility(&event); }),
      clockTimer_(new QTimer(this)) {
  // The factory list is process-wide and asked newest first, so this one
  // comes before the toolkit's generic widget interface.
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(&HourStripFactory); });
  marked_.set();
  hourOfDay_ = std::clamp(clock_(), 0, kHours - 1);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
  clockTimer_->setInterval(kClockIntervalMs);
  connect(clockTimer_, &QTimer::timeout, this, &HourStrip::ReadClock);
  UpdateDescription();
}

HourStrip::~HourStrip() = default;

QString HourStrip::HourName(int hour) {
  return QStringLiteral("%1:00 to %2:00").arg(hour, 2, 10, QLatin1Char('0')).arg(hour + 1, 2, 10, QLatin1Char('0'));
}

// The extra pixel holds the right and bottom outline of the last cell: 24 * 11 + 1 = 265 wide and
// 14 + 1 = 15 high.
QSize HourStrip::sizeHint() const { return {kHours * kCellWidth + 1, kCellHeight + 1}; }

QRect HourStrip::CellRect(int hour) { return {hour * kCellWidth, 0, kCellWidth, kCellHeight}; }

void HourStrip::SetMarked(int hour, bool marked) {
  if (!ApplyMark(hour, marked)) return;
  UpdateDescription();
  emit marksChanged();
}

QString HourStrip::Hours() const {
  QString hours(kHours, QLatin1Char('0'));
  for (int hour = 0; hour < kHours; ++hour) {
    if (IsMarked(hour)) hours[hour] = QLatin1Char('1');
  }
  return hours;
}

bool HourStrip::SetHours(const QString& hours) {
  if (!IsHoursText(hours)) return false;
  bool changed = false;
  for (int hour = 0; hour < kHours; ++hour) {
    changed = ApplyMark(hour, hours[hour] == QLatin1Char('1')) || changed;
  }
  if (changed) {
    UpdateDescription();
    emit marksChanged();
  }
  return true;
}

void HourStrip::SetCurrentHour(int hour) {
  if (hour < 0 || hour >= kHours || hour == current_) return;
  current_ = hour;
  update();
  if (hasFocus()) ReportFocus();
}

void HourStrip::SetClock(Clock clock) {
  clock_ = std::move(clock);
  ReadClock();
}

void HourStrip::SetAccessibilityUpdater(AccessibilityUpdater updater) { updater_ = std::move(updater); }

void HourStrip::ReadClock() {
  const int hour = std::clamp(clock_(), 0, kHours - 1);
  if (hour == hourOfDay_) return;
  hourOfDay_ = hour;
  update();
}

int HourStrip::HourAt(QPoint point) const {
  // Negative x is refused before the division, which would round -5 / 11 to hour 0. At the right
  // end x = 263 gives hour 23, while the outline at x = 264 gives 24 and so -1.
  if (point.x() < 0 || point.y() < 0 || point.y() > kCellHeight) return -1;
  const int hour = point.x() / kCellWidth;
  return hour < kHours ? hour : -1;
}

QString HourStrip::ToolTipFor(int hour) const {
  return QStringLiteral("%1: %2\nNow: %3").arg(HourName(hour), StateWord(IsMarked(hour)), HourName(hourOfDay_));
}

bool HourStrip::ApplyMark(int hour, bool marked) {
  if (hour < 0 || hour >= kHours || IsMarked(hour) == marked) return false;
  marked_.set(static_cast<std::size_t>(hour), marked);
  update();
  ReportCheckedChange(hour);
  return true;
}

bool HourStrip::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int hour = HourAt(help->pos());
  if (hour < 0) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // Tied to the cell, so that moving on to the next hour asks again.
  QToolTip::showText(help->globalPos(), ToolTipFor(hour), this, CellRect(hour));
  return true;
}

void HourStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colors = palette();
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  for (int hour = 0; hour < kHours; ++hour) {
    const QRect cell = CellRect(hour);
    const bool marked = IsMarked(hour);
    painter.fillRect(cell, marked ? colors.color(group, QPalette::Highlight) : colors.color(QPalette::Base));
    painter.setPen(colors.color(QPalette::Mid));
    painter.drawRect(cell);
    if (hour == hourOfDay_) {
      // The hour of the day: a small wedge at the foot of its cell, in the
      // text colour of the cell's fill so it shows on marked and unmarked
      // hours alike.
      const int left = cell.left();
      const QPolygon wedge({QPoint(left + 2, kCellHeight - 2), QPoint(left + kCellWidth - 2, kCellHeight - 2),
                            QPoint(left + kCellWidth / 2, kCellHeight - 6)});
      const QColor ink = colors.color(group, marked ? QPalette::HighlightedText : QPalette::Text);
      painter.setPen(ink);
      painter.setBrush(ink);
      painter.drawPolygon(wedge);
      painter.setBrush(Qt::NoBrush);
    }
  }
  if (hasFocus()) {
    painter.setPen(QPen(colors.color(QPalette::WindowText), 1, Qt::DotLine));
    painter.drawRect(QRect(current_ * kCellWidth + 1, 1, kCellWidth - 2, kCellHeight - 2));
  }
}

void HourStrip::mousePressEvent(QMouseEvent* event) {
  const int hour = HourAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || hour < 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  dragging_ = true;
  dragMark_ = !IsMarked(hour);
  dragHour_ = hour;
  SetCurrentHour(hour);
  SetMarked(hour, dragMark_);
}

void HourStrip::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // Only the pointer's run along the strip counts: a drag that strays above
  // or below it, or past its ends, still reaches the hours it passes.
  const int x = event->position().toPoint().x();
  const int hour = x < 0 ? 0 : std::min(x / kCellWidth, kHours - 1);
  if (hour == dragHour_) return;
  // A quick movement skips cells between two events; they were passed too.
  const int step = hour > dragHour_ ? 1 : -1;
  bool changed = false;
  for (int passed = dragHour_ + step; passed != hour + step; passed += step) {
    changed = ApplyMark(passed, dragMark_) || changed;
  }
  dragHour_ = hour;
  SetCurrentHour(hour);
  if (changed) {
    UpdateDescription();
    emit marksChanged();
  }
}

void HourStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void HourStrip::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      SetCurrentHour(std::max(current_ - 1, 0));
      break;
    case Qt::Key_Right:
      SetCurrentHour(std::min(current_ + 1, kHours - 1));
      break;
    case Qt::Key_Home:
      SetCurrentHour(0);
      break;
    case Qt::Key_End:
      SetCurrentHour(kHours - 1);
      break;
    case Qt::Key_Space:
      SetMarked(current_, !IsMarked(current_));
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
}

void HourStrip::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  reportedFocus_ = -1;
  update();
  // The toolkit reports the strip itself as focused after this handler;
  // the hour follows it, so screen readers go on to the hour.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (hasFocus()) ReportFocus();
      },
      Qt::QueuedConnection);
}

void HourStrip::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  dragging_ = false;
  reportedFocus_ = -1;
  update();
}

void HourStrip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ReadClock();
  clockTimer_->start();
}

void HourStrip::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  clockTimer_->stop();
}

void HourStrip::UpdateDescription() {
  QStringList hours;
  for (int hour = 0; hour < kHours; ++hour) {
    if (IsMarked(hour)) hours.append(QString::number(hour));
  }
  setAccessibleDescription(hours.isEmpty() ? QStringLiteral("No hour marked")
                                           : QStringLiteral("Marked hours: ") + hours.join(QStringLiteral(", ")));
}

void HourStrip::ReportFocus() {
  // A click that gives the focus reports its hour before the report queued
  // by the focus arrives; a screen reader need not hear it twice.
  if (reportedFocus_ == current_) return;
  reportedFocus_ = current_;
  QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(this);
  QAccessibleInterface* hour = strip != nullptr ? strip->child(current_) : nullptr;
  if (hour == nullptr) return;
  QAccessibleEvent focus(hour, QAccessible::Focus);
  updater_(focus);
}

void HourStrip::ReportCheckedChange(int hour) {
  QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(this);
  QAccessibleInterface* item = strip != nullptr ? strip->child(hour) : nullptr;
  if (item == nullptr) return;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(item, changed);
  updater_(event);
}

}  // namespace kaz::ui
