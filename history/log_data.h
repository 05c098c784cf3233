#pragma once
// TLogData: the song history state of one channel.
#include "common/date_time.h"
#include "engine/detection.h"

namespace kaz {

struct TLogData {
  // A record whose serial is 0: it names no fingerprint and is not the
  // no-clip record either, so the first record a channel shows always counts
  // as a change.
  static capInfo Blank() {
    capInfo record;
    record.Serial = 0;
    return record;
  }

  // The channel's record as copied at the previous step.
  capInfo Previous = Blank();
  // The channel's record as copied at this step.
  capInfo Current = Blank();
  // The pending clip's record at its first detection; none when nothing is
  // pending.
  capInfo First = Blank();
  // The pending clip's most recent record.
  capInfo Last = Blank();
  // Moment at which the channel fell silent; 0: the silence clock is stopped.
  TDateTime IdleSince = 0;
  // The channel's active state as seen at the previous step.
  bool WasActive = false;
};

}  // namespace kaz
