#include "app/sound_input_source.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace kaz {

namespace {

class TaskEvent : public QEvent {
 public:
  static QEvent::Type EventType() {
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
    if (event->type() != TaskEvent::EventType()) return QObject::event(event);
    static_cast<TaskEvent*>(event)->task();
    return true;
  }
};

QtBufferDelivery::QtBufferDelivery() : receiver_(std::make_unique<Receiver>()) {}
QtBufferDelivery::~QtBufferDelivery() = default;

void QtBufferDelivery::Deliver(std::function<void()> task) {
  QCoreApplication::postEvent(receiver_.get(), new TaskEvent(std::move(task)));
}

SoundInputSource::SoundInputSource() : capture_(delivery_) {}

}  // namespace kaz
