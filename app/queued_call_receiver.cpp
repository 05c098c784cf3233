/*
 * Runs posted calls first and leaves every other event to QObject.
 */
#include "app/queued_call_receiver.h"

#include "app/queued_call_event.h"

namespace kaz {

bool QueuedCallReceiver::event(QEvent* event) {
  if (QueuedCallEvent::Run(event)) return true;
  return QObject::event(event);
}

}  // namespace kaz
