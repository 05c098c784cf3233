#include "audio/resample_to_11025.h"

#include <cmath>

namespace kaz {
namespace {

// Round half to even, independent of the floating-point rounding mode.
double RoundHalfEven(double y) {
  const double lower = std::floor(y);
  const double diff = y - lower;
  if (diff > 0.5) return lower + 1;
  if (diff < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

}  // namespace

std::size_t ResampleTo11025(std::span<std::int16_t> samples) {
  const std::size_t n = samples.size();
  const std::size_t m = static_cast<std::size_t>(static_cast<std::uint64_t>(n) * 11025 / 16000);
  constexpr double kStep = 16000.0 / 11025.0;
  for (std::size_t i = 0; i < m; ++i) {
    const float x = static_cast<float>(static_cast<double>(i) * kStep);
    const auto k = static_cast<std::size_t>(x);  // x >= 0: truncation
    const float f = x - static_cast<float>(k);   // exact in single precision
    // k + 1 < n for every i < m; the guard only protects against a
    // rounding surprise at the very end.
    const double next = k + 1 < n ? samples[k + 1] : samples[k];
    // Both products and their sum are exact in double precision (f has at
    // most 24 significant bits, the samples 16), so rounding happens once.
    const double y = (1.0 - static_cast<double>(f)) * samples[k] + static_cast<double>(f) * next;
    samples[i] = static_cast<std::int16_t>(RoundHalfEven(y));
  }
  return m;
}

}  // namespace kaz
