#include "fingerprint/spectrum_analyzer.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace kaz {

SpectrumAnalyzer::SpectrumAnalyzer() : transform_(kTransformLength) {
  // Periodic window (denominator 4096, not 4095): stored fingerprints were
  // computed with exactly these weights.
  const double pi = 4.0 * std::atan(1.0);
  for (int i = 0; i < kFrameLength; ++i) {
    const double phase = 2.0 * pi * static_cast<double>(i) / static_cast<double>(kFrameLength);
    window_[static_cast<std::size_t>(i)] =
        static_cast<float>(0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase));
  }
}

void SpectrumAnalyzer::ComputeSpectrum(std::span<float> magnitudes) {
  if (magnitudes.size() > static_cast<std::size_t>(kMaxBins)) {
    throw std::invalid_argument("Spectrum: more bins requested than the transform has");
  }
  // Window and halve the rate: the average of two neighbouring weighted
  // samples, at 5512.5 values per second.
  const float* __restrict x = input_.data();
  const float* __restrict w = window_.data();
  float* __restrict y = decimated_.data();
  for (std::size_t i = 0; i < static_cast<std::size_t>(kTransformLength); ++i) {
    y[i] = (x[2 * i] * w[2 * i] + x[2 * i + 1] * w[2 * i + 1]) / 2.0f;
  }
  transform_.Transform(spectrum_.data(), decimated_.data());
  spectrum_[kMaxBins] = 0.0f;
  const float* re = spectrum_.data();
  const float* im = spectrum_.data() + kMaxBins;
  float* out = magnitudes.data();
  const std::size_t bins = magnitudes.size();
  for (std::size_t k = 0; k < bins; ++k) {
    out[k] = 2.0f * std::sqrt(re[k] * re[k] + im[k] * im[k]);
  }
}

}  // namespace kaz
