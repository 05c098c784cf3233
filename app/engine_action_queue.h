#pragma once
// EngineActionQueue: carries the engine's requests to the window (tray hint,
// balloons, announcements, a fingerprint to mark disabled) through the Qt
// event queue of the window thread.
//
// Post* may be called from any thread. Each action travels as one event that
// owns its payload, so actions are handled on the window thread (the thread
// that owns this object) in the order posted, and the poster never waits. On
// arrival each action is turned into one signal for the window.
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/activity_sink.h"
#include "common/clock.h"
#include "engine/engine_actions.h"
#include "store/ifingerprint.h"

namespace kaz {

class EngineActionQueue : public QObject, public IEngineActions {
  Q_OBJECT

 public:
  // Texts longer than this many characters are cut.
  static constexpr std::size_t kMaxTextLength = 255;

  // activity receives the lines about unknown actions and failed handling;
  // clock stamps them. Both must outlive the queue.
  EngineActionQueue(IActivitySink& activity, const IClock& clock, QObject* parent = nullptr);

  void PostAction(int action, std::intptr_t value) override;
  void PostActionText(int action, const std::string& text) override;
  void PostActionTextPair(int action, const std::string& first, const std::string& second) override;
  void PostActionFingerprint(int action, std::shared_ptr<IFingerprint> fingerprint) override;

  // False while the balloon last shown (action 3) may still be up, true once
  // one was hidden (action 4); false at start. Changed on the window thread
  // when an action is handled; the recognition step reads it.
  const std::atomic<bool>& BalloonHidden() const { return balloonHidden_; }
  // The window's balloon timer hides the balloon itself. Window thread.
  void SetBalloonHidden(bool hidden) { balloonHidden_.store(hidden); }

 signals:
  // Action 2: the tray icon's hint.
  void trayHint(const QString& hint);
  // Action 3: restart the balloon timer and show a balloon (information icon).
  void showBalloon(const QString& title, const QString& text);
  // Action 4.
  void hideBalloon();
  // Action 7: speak the clip's title for the channel.
  void announce(const QString& title, const QString& channel);
  // Action 8: mark the rows holding this fingerprint disabled. The queue
  // drops its reference once the signal has returned.
  void markDisabled(const std::shared_ptr<kaz::IFingerprint>& fingerprint);

 protected:
  bool event(QEvent* event) override;

 private:
  void Handle(int action, std::intptr_t value, const QString& first, const QString& second,
              const std::shared_ptr<IFingerprint>& fingerprint);

  IActivitySink& activity_;
  const IClock& clock_;
  std::atomic<bool> balloonHidden_{false};
};

}  // namespace kaz
