#pragma once
// A clock that shows whatever time it was last set to: the timeline of a
// recording being scanned (its start plus the audio fed so far), or a test's
// time. Set and read on one thread.
#include "common/clock.h"

namespace kaz {

class TimelineClock final : public IClock {
 public:
  explicit TimelineClock(DateTime now = 0) : now_(now) {}
  DateTime Now() const override { return now_; }
  void Set(DateTime now) { now_ = now; }
  void AdvanceSeconds(double seconds) { now_ += seconds / kSecondsPerDay; }

 private:
  DateTime now_;
};

}  // namespace kaz
