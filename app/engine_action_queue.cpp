/*
 * Turns calls from any thread into Qt events and, on the owning thread, into signals. Each Post
 * method packs its arguments into one ActionEvent; event() unpacks it, converts the UTF-8 texts to
 * QString and lets Handle choose the signal by action number. An exception that reaches event()
 * ends as an activity line, and the event still counts as handled. The balloon flag is the state
 * other threads may read meanwhile.
 */
#include "app/engine_action_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <exception>
#include <new>
#include <utility>

#include "common/handover_annotations.h"
#include "common/utf8_prefix.h"

namespace kaz {

namespace {

// One posted action and its payload; the payload goes with the event.
class ActionEvent : public QEvent {
 public:
  // The static is initialised once even when several threads post first. Qt may return another
  // number if the wanted one is taken, so compare with this function, not with a constant.
  static QEvent::Type EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 0x406));
    return type;
  }
  ActionEvent(int action, std::intptr_t value, std::string first, std::string second,
              std::shared_ptr<IFingerprint> fingerprint)
      : QEvent(EventType()),
        action(action),
        value(value),
        first(std::move(first)),
        second(std::move(second)),
        fingerprint(std::move(fingerprint)) {}

  int action;
  std::intptr_t value;
  std::string first;
  std::string second;
  std::shared_ptr<IFingerprint> fingerprint;
};

// Any thread: hands the event to the window thread's queue.
void Post(QObject* receiver, ActionEvent* event) {
  // Has to come before postEvent: from then on Qt owns the event and may already have run and
  // deleted it on the window thread.
  HandOverRelease(event);
  QCoreApplication::postEvent(receiver, event);
}

}  // namespace

EngineActionQueue::EngineActionQueue(IActivitySink& activity, const IClock& clock, QObject* parent)
    : QObject(parent), activity_(activity), clock_(clock) {}

void EngineActionQueue::PostAction(int action, std::intptr_t value) {
  Post(this, new ActionEvent(action, value, {}, {}, nullptr));
}

void EngineActionQueue::PostActionText(int action, const std::string& text) {
  Post(this, new ActionEvent(action, 0, std::string(Utf8Prefix(text, kMaxTextLength)), {}, nullptr));
}

void EngineActionQueue::PostActionTextPair(int action, const std::string& first, const std::string& second) {
  Post(this, new ActionEvent(action, 0, std::string(Utf8Prefix(first, kMaxTextLength)),
                             std::string(Utf8Prefix(second, kMaxTextLength)), nullptr));
}

void EngineActionQueue::PostActionFingerprint(int action, std::shared_ptr<IFingerprint> fingerprint) {
  // The reference moves into the event, so it is also released if Qt discards the event because
  // the queue is destroyed first.
  Post(this, new ActionEvent(action, 0, {}, {}, std::move(fingerprint)));
}

bool EngineActionQueue::event(QEvent* event) {
  HandOverAcquire(event);
  if (event->type() != ActionEvent::EventType()) return QObject::event(event);
  // The type check above is what makes this cast valid.
  auto& posted = *static_cast<ActionEvent*>(event);
  // A failing window action must not take the event loop down with it.
  try {
    Handle(posted.action, posted.value, QString::fromStdString(posted.first), QString::fromStdString(posted.second),
           posted.fingerprint);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler must stand before the general one.
    activity_.PostActivity(
        "Tolvane was unable to allocate more memory (Out of memory or memory too fragmented).",
        ActivityKind::Error, clock_.Now());
    PostAction(1, 0);
  } catch (const std::exception& error) {
    // A runtime_error("x") thrown while action 3 is handled is reported as "(@3:x)".
    activity_.PostActivity(
        "Error while executing action. (@" + std::to_string(posted.action) + ":" + error.what() + ")",
        ActivityKind::Error, clock_.Now());
  } catch (...) {
    activity_.PostActivity("Error while executing action. (@" + std::to_string(posted.action) + ":Unknown error)",
                           ActivityKind::Error, clock_.Now());
  }
  // The fingerprint reference goes with the event, after the window is done.
  posted.fingerprint.reset();
  return true;
}

void EngineActionQueue::Handle(int action, std::intptr_t value, const QString& first, const QString& second,
                               const std::shared_ptr<IFingerprint>& fingerprint) {
  switch (action) {
    case kActionTrayHint:
      emit trayHint(first);
      return;
    case kActionShowBalloon:
      // Stored before the signal, so a directly connected slot already reads the new state.
      balloonHidden_.store(false);
      emit showBalloon(first, second);
      return;
    case kActionHideBalloon:
      balloonHidden_.store(true);
      emit hideBalloon();
      return;
    case kActionAnnounce:
      emit announce(first, second);
      return;
    case kActionMarkDisabled:
      emit markDisabled(fingerprint);
      return;
    default:
      // Only the number and value are shown: 99 with value 5 gives "Unhandled action: 99/5".
      activity_.PostActivity("Unhandled action: " + std::to_string(action) + "/" + std::to_string(value),
                             ActivityKind::Error, clock_.Now());
      return;
  }
}

}  // namespace kaz
