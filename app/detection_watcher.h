#pragma once
// Watches a channel's detection record as the main window's caption timer
// does (every 250 ms, under the engine lock) and reports each change of the
// clip: a new clip detected, the clip shown starting again (a new play, as
// the song history counts it), or the detection becoming empty.
#include <functional>
#include <string>

#include "common/clock.h"
#include "engine/audio_channel.h"
#include "engine/channel_engine.h"
#include "engine/detection_record.h"

namespace kaz {

struct DetectionChange {
  bool none = true;          // no clip any more
  std::string title;         // UTF-8
  DateTime detectedAt = 0;  // when the matched audio was heard
  double position = 0;       // seconds into the clip at detectedAt
  double duration = 0;       // seconds
  int integrity = 0;         // 0 … 100
  std::string positionText;  // as the channel panel shows it now ("1:05", "ended")
  DateTime seenAt = 0;      // the time of the tick that saw the change
};

class DetectionWatcher {
 public:
  // engine and channel must outlive the watcher.
  DetectionWatcher(IChannelEngine& engine, const AudioChannel& channel, const IClock& clock,
                   std::function<void(const DetectionChange&)> onChange);

  // The caption timer's work: reads the record under the engine lock.
  void Tick();

  // The position text of a detection at `now`: the play-time text of the
  // seconds into the clip, or "ended" past its end.
  static std::string PositionText(const DetectionRecord& detection, DateTime now);

 private:
  IChannelEngine& engine_;
  const AudioChannel& channel_;
  const IClock& clock_;
  std::function<void(const DetectionChange&)> onChange_;
  // The record's serial at the previous tick.
  DetectionRecord last_;
  // The latest moment at which the clip shown was heard.
  DateTime lastHeard_ = 0;
};

}  // namespace kaz
