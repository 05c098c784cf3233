#include "app/activity_log.h"

#include <QCoreApplication>
#include <QEvent>

#include "app/history_export.h"
#include "common/handover_annotations.h"
#include "common/utf8_prefix.h"

namespace kaz {

namespace {

// The event that carries one activity line to the window thread.
class ActivityEvent : public QEvent {
 public:
  static QEvent::Type EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 0x405));
    return type;
  }
  explicit ActivityEvent(ActivityLine line) : QEvent(EventType()), line(std::move(line)) {}
  ActivityLine line;
};

}  // namespace

ActivityLog::ActivityLog(const IClock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void ActivityLog::PostActivity(const std::string& text, ActivityKind kind, DateTime time) {
  ActivityLine line{time == 0 ? clock_.Now() : time, std::string(Utf8Prefix(text, kMaxTextLength)), kind};
  auto* event = new ActivityEvent(std::move(line));
  HandOverRelease(event);
  QCoreApplication::postEvent(this, event);
}

void ActivityLog::ClearHistory() {
  lines_.clear();
  emit cleared();
}

bool ActivityLog::SaveHistoryAs(const std::string& path) {
  // The lines change only on this thread, so nothing can add one while the
  // file is written.
  return WriteHistoryExport(lines_, path, *this, clock_);
}

bool ActivityLog::event(QEvent* event) {
  HandOverAcquire(event);
  if (event->type() != ActivityEvent::EventType()) return QObject::event(event);
  auto& line = static_cast<ActivityEvent*>(event)->line;
  lines_.push_back(std::move(line));
  if (lines_.size() > kMaxLines) lines_.pop_front();
  emit lineAdded(lines_.back());
  return true;
}

}  // namespace kaz
