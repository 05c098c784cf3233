#pragma once
// A clock that stands still until the test moves it.
#include "common/clock.h"

namespace kaz::test {

class FakeClock : public IClock {
 public:
  // 2024-01-01 00:00 as a day count.
  static constexpr TDateTime kStart = 45292.0;

  TDateTime Now() const override { return now; }
  void AdvanceSeconds(double seconds) { now += seconds / kSecondsPerDay; }

  TDateTime now = kStart;
};

}  // namespace kaz::test
