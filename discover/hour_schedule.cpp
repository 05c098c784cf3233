/*
 * Answers whether a date-time falls in a marked hour, by converting it to whole Unix seconds and
 * reading the hour from the C library's local time.
 */
#include "discover/hour_schedule.h"

#include <cmath>
#include <ctime>

namespace kaz {

HourSchedule::HourSchedule() { hours_.fill(true); }

HourSchedule::HourSchedule(bool enabled, const std::array<bool, 24>& hours) : enabled_(enabled), hours_(hours) {}

bool HourSchedule::Allows(DateTime time) const {
  if (!enabled_) return true;
  return hours_[static_cast<std::size_t>(LocalHour(time))];
}

int HourSchedule::LocalHour(DateTime time) {
  // Floor, unlike a plain cast, also rounds down before 1970.
  const double seconds = std::floor((time - kUnixEpochDays) * kSecondsPerDay);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_hour;
}

}  // namespace kaz
