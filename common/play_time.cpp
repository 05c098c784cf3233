#include "common/play_time.h"

#include <cmath>
#include <cstdio>

namespace kaz {

std::string PlayTimeText(double seconds) {
  if (!(seconds >= 0.0)) return "0:00";
  const long long whole = std::llrint(seconds);  // default rounding: half to even
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace kaz
