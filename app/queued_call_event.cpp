/*
 * Carries a function to a receiver through Qt's event queue: Post wraps and queues it, and Run
 * recognises the event by its type and calls the function.
 */
#include "app/queued_call_event.h"

#include <QCoreApplication>
#include <utility>

#include "common/handover_annotations.h"

namespace kaz {

QEvent::Type QueuedCallEvent::EventType() {
  // Registered once, since each registration would return a different number.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QueuedCallEvent::QueuedCallEvent(std::function<void()> call) : QEvent(EventType()), call_(std::move(call)) {}

void QueuedCallEvent::Post(QObject* receiver, std::function<void()> call) {
  auto* event = new QueuedCallEvent(std::move(call));
  // Must come before posting, after which Qt owns the event.
  HandOverRelease(event);
  QCoreApplication::postEvent(receiver, event);
}

bool QueuedCallEvent::Run(QEvent* event) {
  // Before the first read of the event, its type included.
  HandOverAcquire(event);
  if (event->type() != EventType()) return false;
  static_cast<QueuedCallEvent*>(event)->call_();
  return true;
}

}  // namespace kaz
