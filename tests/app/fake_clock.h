#pragma once
// A clock that stands still until the test moves it.
#include "common/clock.h"

namespace kaz::test {

class FakeClock : public IClock {
 public:
  // 2024-01-01 00:00 as a day count.
  static constexpr DateTime kStart = 45292.0;

  DateTime Now() const override { return now; }
  void AdvanceSeconds(double seconds) { now += seconds / kSecondsPerDay; }

  DateTime now = kStart;
};

}  // namespace kaz::test
