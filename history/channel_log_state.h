#pragma once
// ChannelLogState: the song history state of one channel.
#include "common/date_time.h"
#include "engine/detection_record.h"

namespace kaz {

// Records of one clip that agree on when the clip began: the first and the
// latest of them.
struct MatchRun {
  DetectionRecord first;
  DetectionRecord last;

  bool IsNone() const { return first.IsNone(); }
  void Start(const DetectionRecord& record) {
    first = record;
    last = record;
  }
  void Reset() {
    first.Reset();
    last.Reset();
  }
};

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
  // The pending clip's most recent record on the alignment the entry
  // follows (see HistoryLog: matches off it neither extend nor split the
  // entry).
  DetectionRecord Last = Blank();
  // Moment at which the channel fell silent; 0: the silence clock is stopped.
  DateTime IdleSince = 0;
  // The channel's active state as seen at the previous step.
  bool WasActive = false;

  // The first record on the alignment that Last follows: First, or after
  // the play skipped, the first record past the skip.
  DetectionRecord Anchor;
  // The newest run of the pending clip's records that agree with each other
  // but not with Last; none when there is no such run. A run that holds long
  // enough becomes the alignment the entry follows.
  MatchRun Jump;
  // The alignment the entry followed before such a run took over; none
  // when no run took over. A match back on it shows that the run was a
  // jump after all.
  MatchRun Before;
  // Latest moment at which the pending clip was heard, on any alignment; 0
  // when nothing is pending.
  DateTime HeardUntil = 0;

  // The pending clip's first detection: every record of the play starts
  // from it.
  void StartPending(const DetectionRecord& first) {
    First = first;
    Last = first;
    Anchor = first;
    Jump.Reset();
    Before.Reset();
    HeardUntil = first.DetectedAt;
  }
  // Nothing pending any more.
  void ResetPending() {
    First.Reset();
    Last.Reset();
    Anchor.Reset();
    Jump.Reset();
    Before.Reset();
    HeardUntil = 0;
  }
};

}  // namespace kaz
