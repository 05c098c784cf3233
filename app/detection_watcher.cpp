/*
 * Compares the channel's current detection with what the previous tick saw and reports a
 * difference through the callback. Tick copies the record's values under the engine lock, then
 * reads the clock, builds the position text and calls back with the lock released. A tick without
 * a change reports nothing.
 */
#include "app/detection_watcher.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "common/mutex_lock.h"
#include "common/play_time.h"
#include "history/history_log.h"

namespace kaz {

DetectionWatcher::DetectionWatcher(IChannelEngine& engine, const AudioChannel& channel, const IClock& clock,
                                   std::function<void(const DetectionChange&)> onChange)
    : engine_(engine), channel_(channel), clock_(clock), onChange_(std::move(onChange)) {}

std::string DetectionWatcher::PositionText(const DetectionRecord& detection, DateTime now) {
  const double seconds = (now - detection.DetectedAt) * kSecondsPerDay + detection.Position;
  // Rounded before comparing: with a duration of 65, 65.4 seconds still shows a time and 65.6
  // shows "ended".
  if (std::nearbyint(seconds) > detection.Duration) return "ended";
  return PlayTimeText(seconds);
}

void DetectionWatcher::Tick() {
  DetectionChange change;
  {
    MutexLock lock(engine_.EngineLock());
    // The channel names the same lock through its own engine reference.
    channel_.EngineLock().AssertHeld();
    const DetectionRecord& detection = channel_.Recognition().Detection;
    // Must come before the two updates below, which overwrite the previous tick's state it
    // compares with.
    const bool changed = !detection.SameClip(last_) || HistoryLog::StartsAgain(detection, last_, lastHeard_);
    last_.Serial = detection.Serial;
    // A new play takes its own time, even an earlier one; within the same play the time never
    // moves back.
    lastHeard_ = changed ? detection.DetectedAt : std::max(lastHeard_, detection.DetectedAt);
    if (!changed) return;
    change.none = detection.IsNone();
    change.title = detection.Title;
    change.detectedAt = detection.DetectedAt;
    change.position = detection.Position;
    change.duration = detection.Duration;
    change.integrity = channel_.Recognition().Integrity;
  }
  change.seenAt = clock_.Now();
  if (!change.none) {
    DetectionRecord shown;
    shown.DetectedAt = change.detectedAt;
    shown.Position = static_cast<float>(change.position);
    shown.Duration = static_cast<float>(change.duration);
    change.positionText = PositionText(shown, change.seenAt);
  }
  onChange_(change);
}

}  // namespace kaz
