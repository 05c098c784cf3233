#pragma once
// A call handed from any thread to a QObject's thread through Qt's posted
// event queue, like QMetaObject::invokeMethod with Qt::QueuedConnection, but
// with the hand-over marked for ThreadSanitizer (common/handover_annotations.h):
// Qt's queue locks with its own uninstrumented code, so without the marks
// everything the posting thread wrote into the call looks unsynchronised
// with the receiving thread.
//
// Ownership: Qt owns the posted event and drops it, uncalled, with the
// receiver. Thread rules: Post from any thread while the receiver lives; the
// receiver's event() calls Run first on its own thread.

#include <QEvent>
#include <QObject>
#include <functional>

namespace kaz {

class QueuedCallEvent : public QEvent {
 public:
  // Posts call to receiver's thread.
  static void Post(QObject* receiver, std::function<void()> call);
  // Runs the call when event is one, and says whether it was.
  static bool Run(QEvent* event);

 private:
  static QEvent::Type EventType();
  explicit QueuedCallEvent(std::function<void()> call);

  std::function<void()> call_;
};

}  // namespace kaz
