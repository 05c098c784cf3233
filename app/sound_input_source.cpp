/*
 * Wraps each delivered task in a Qt event and posts it to a receiver object, whose thread then
 * runs it.
 */
#include "app/sound_input_source.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "common/handover_annotations.h"

namespace kaz {

namespace {

class TaskEvent : public QEvent {
 public:
  static QEvent::Type EventType() {
    // Registered once, on first use; static initialisation is thread-safe, whichever thread comes
    // first.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  explicit TaskEvent(std::function<void()> task) : QEvent(EventType()), task(std::move(task)) {}
  std::function<void()> task;
};

}  // namespace

class QtBufferDelivery::Receiver : public QObject {
 public:
  bool event(QEvent* event) override {
    HandOverAcquire(event);
    if (event->type() != TaskEvent::EventType()) return QObject::event(event);
    static_cast<TaskEvent*>(event)->task();
    return true;
  }
};

QtBufferDelivery::QtBufferDelivery() : receiver_(std::make_unique<Receiver>()) {}
// Defaulted here because unique_ptr needs the complete Receiver; Qt discards events still posted
// to it.
QtBufferDelivery::~QtBufferDelivery() = default;

void QtBufferDelivery::Deliver(std::function<void()> task) {
  auto* event = new TaskEvent(std::move(task));
  HandOverRelease(event);
  // Qt owns the event from here and deletes it after handling.
  QCoreApplication::postEvent(receiver_.get(), event);
}

SoundInputSource::SoundInputSource() : capture_(delivery_) {}

}  // namespace kaz
