#include "history/history_format.h"

#include <cmath>
#include <ctime>

namespace kaz {
namespace {

std::string Format(DateTime moment, const char* pattern) {
  // Whole seconds: a time text never shows fractions, and rounding keeps a
  // moment that is a hair below a second from showing the second before.
  const double seconds = std::nearbyint((moment - kUnixEpochDays) * kSecondsPerDay);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[128];
  const std::size_t n = std::strftime(text, sizeof text, pattern, &local);
  return std::string(text, n);
}

}  // namespace

std::string HistoryDateText(DateTime moment) { return Format(moment, "%x"); }
std::string HistoryTimeText(DateTime moment) { return Format(moment, "%X"); }

}  // namespace kaz
