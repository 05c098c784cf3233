#pragma once
// HourSchedule: which hours of the day take part in the discovery. Times are
// the program's date-times (days since 1899-12-30, UTC based as the system
// clock gives them); the hour is that of the local time zone, as the user
// sets the schedule by the clock on the wall.
#include <array>

#include "common/date_time.h"

namespace kaz {

class HourSchedule {
 public:
  // Every hour on.
  HourSchedule();
  // enabled false: every hour on whatever `hours` says.
  HourSchedule(bool enabled, const std::array<bool, 24>& hours);

  bool Allows(DateTime time) const;
  // The local hour 0 … 23 of a date-time.
  static int LocalHour(DateTime time);

 private:
  bool enabled_ = false;
  std::array<bool, 24> hours_{};
};

}  // namespace kaz
