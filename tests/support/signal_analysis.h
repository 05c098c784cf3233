#pragma once
// Measurements on mono 16-bit signals for checking audio paths in tests.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kaz::test_support {

// Root mean square of the samples (0 for none).
double Rms(std::span<const std::int16_t> samples);

// Frequency in minHz..maxHz at which the spectrum of the first 8192 samples
// (Hann window) is strongest: a scan in steps of one DFT bin, refined to a
// fiftieth of a bin around the best step.
// Preconditions: samples not empty, 0 < minHz < maxHz < rate / 2.
double DominantFrequency(std::span<const std::int16_t> samples, double rate, double minHz, double maxHz);

struct Alignment {
  std::ptrdiff_t Lag = 0;    // b[i + Lag] matches a[i]
  double Correlation = 0.0;  // normalised over the overlap, -1..1
};

// The lag in -maxLag..maxLag at which b matches a best (highest normalised
// cross-correlation), using at most `length` samples of a from its start.
Alignment BestAlignment(std::span<const std::int16_t> a, std::span<const std::int16_t> b, std::ptrdiff_t maxLag,
                        std::size_t length);

}  // namespace kaz::test_support
