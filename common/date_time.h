#pragma once
// Date-times are 64-bit floats counting days since 1899-12-30 00:00 (one
// second is 1/86400), the form in which history records and detections keep
// their times.
#include <chrono>

namespace kaz {

using DateTime = double;

inline constexpr double kSecondsPerDay = 86400.0;
// Days between 1899-12-30 and the Unix epoch 1970-01-01.
inline constexpr double kUnixEpochDays = 25569.0;

inline DateTime ToDateTime(std::chrono::system_clock::time_point t) {
  const double seconds = std::chrono::duration<double>(t.time_since_epoch()).count();
  return kUnixEpochDays + seconds / kSecondsPerDay;
}

inline std::chrono::system_clock::time_point ToTimePoint(DateTime t) {
  const double seconds = (t - kUnixEpochDays) * kSecondsPerDay;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace kaz
