#pragma once
// ChannelLogState: the song history state of one channel.
#include "common/date_time.h"
#include "engine/detection_record.h"

namespace kaz {

struct ChannelLogState {
  // A record whose serial is 0: it names no fingerprint and is not the
  // no-clip record either, so the first record a channel shows always counts
  // as a change.
  static DetectionRecord Blank() {
    DetectionRecord record;
    record.Serial = 0;
    return record;
  }

  // The channel's record as copied at the previous step.
  DetectionRecord Previous = Blank();
  // The channel's record as copied at this step.
  DetectionRecord Current = Blank();
  // The pending clip's record at its first detection; none when nothing is
  // pending.
  DetectionRecord First = Blank();
  // The pending clip's most recent record.
  DetectionRecord Last = Blank();
  // Moment at which the channel fell silent; 0: the silence clock is stopped.
  DateTime IdleSince = 0;
  // The channel's active state as seen at the previous step.
  bool WasActive = false;
};

}  // namespace kaz
