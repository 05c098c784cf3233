#include "common/play_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kaz {

std::string PlayTimeText(double seconds) {
  if (!(seconds >= 0.0)) return "0:00";
  // Far beyond any clip, and small enough that the rounding below stays
  // inside long long.
  constexpr double kLargest = 1e15;
  const long long whole = std::llrint(std::min(seconds, kLargest));  // default rounding: half to even
  const long long minutes = whole / 60;
  char text[48];
  // Minutes alone read well up to an hour; beyond it "180:36" hides the hours.
  if (minutes < 60) {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", minutes / 60, minutes % 60, whole % 60);
  }
  return text;
}

}  // namespace kaz
