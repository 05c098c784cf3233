/*
 * Measures level, pitch and time offset of 16-bit signals with independent functions that keep no
 * state. DominantFrequency windows the samples and scans PowerAt over a coarse grid, then a fine
 * one. BestAlignment tries each lag directly, so its cost grows with the number of lags times the
 * overlap.
 */
#include "support/signal_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kaz::test_support {
namespace {

constexpr std::size_t kMaxAnalysisSamples = 8192;

// Power at one frequency of the windowed samples (Goertzel).
double PowerAt(std::span<const double> samples, double rate, double hz) {
  // hz need not fall on a DFT bin, which is what lets the fine scan look between bins.
  const double c = 2 * std::cos(2 * std::numbers::pi * hz / rate);
  double s1 = 0, s2 = 0;
  for (const double x : samples) {
    const double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude, not normalised for length: compare it only between frequencies of the
  // same samples.
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

}  // namespace

double Rms(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0;
  for (const std::int16_t x : samples) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

double DominantFrequency(std::span<const std::int16_t> samples, double rate, double minHz, double maxHz) {
  // A Hann window widens the main lobe to four bins, so a scan in steps of
  // one bin cannot step over the peak.
  const std::size_t n = std::min<std::size_t>(samples.size(), kMaxAnalysisSamples);
  std::vector<double> windowed(n);
  for (std::size_t i = 0; i < n; ++i)
    windowed[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)));
  // At 44100 Hz and 8192 samples a bin is about 5.38 Hz and the fine step about 0.11 Hz; shorter
  // input makes both coarser.
  const double bin = rate / static_cast<double>(n);
  // Power is not negative, so the first step replaces -1. Silence gives 0 everywhere and returns
  // minHz.
  double best = minHz, bestPower = -1;
  for (double hz = minHz; hz <= maxHz; hz += bin) {
    const double p = PowerAt(windowed, rate, hz);
    if (p > bestPower) bestPower = p, best = hz;
  }
  const double coarse = best;
  for (double hz = coarse - bin; hz <= coarse + bin; hz += bin / 50) {
    const double p = PowerAt(windowed, rate, hz);
    if (p > bestPower) bestPower = p, best = hz;
  }
  return best;
}

Alignment BestAlignment(std::span<const std::int16_t> a, std::span<const std::int16_t> b, std::ptrdiff_t maxLag,
                        std::size_t length) {
  // -2 lies below any real correlation, so the first usable lag replaces it. It remains if no lag
  // has signal on both sides.
  Alignment best{0, -2.0};
  const auto na = static_cast<std::ptrdiff_t>(std::min(a.size(), length));
  const auto nb = static_cast<std::ptrdiff_t>(b.size());
  for (std::ptrdiff_t lag = -maxLag; lag <= maxLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    // Starts where i + lag reaches 0: lag -3 begins with a[3] against b[0].
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, -lag); i < na && i + lag < nb; ++i) {
      const double x = a[static_cast<std::size_t>(i)], y = b[static_cast<std::size_t>(i + lag)];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    // A silent or empty overlap would divide by zero.
    if (aa <= 0 || bb <= 0) continue;
    const double c = ab / std::sqrt(aa * bb);
    // On equal correlation the lowest lag stays, as the comparison is strict.
    if (c > best.Correlation) best = {lag, c};
  }
  return best;
}

}  // namespace kaz::test_support
