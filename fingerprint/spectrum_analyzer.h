#pragma once

#include <array>
#include <span>

#include "fingerprint/real_fft.h"

namespace kaz {

// The windowed magnitude spectrum of one analysis frame of 4096 samples.
//
// The frame is weighted with a periodic Blackman window and halved in rate by
// averaging neighbouring samples, then transformed with a 2048-point FFT, so
// that bin k stands for k * 11025 / 4096 Hz at the analysis rate of 11025
// samples per second.
//
// Thread rules: one frame at a time per object (the input, the spectrum and
// the transform's work buffer are reused). Copies are independent. Nothing is
// allocated after construction.
class SpectrumAnalyzer {
 public:
  static constexpr int kFrameLength = 4096;
  static constexpr int kTransformLength = kFrameLength / 2;
  // Bins 0 ... kMaxBins-1 have both a real and a sine part in the spectrum.
  static constexpr int kMaxBins = kTransformLength / 2;

  SpectrumAnalyzer();

  // The frame's samples; the caller fills all 4096 before ComputeSpectrum,
  // which only reads them.
  std::span<float, kFrameLength> Input() noexcept { return input_; }

  // Windows and transforms the input, then writes 2 * |X(k)| for
  // k = 0 ... magnitudes.size()-1 into magnitudes[k]. The Nyquist bin is
  // cleared first so that bin 0 counts with no sine part.
  // Precondition: magnitudes.size() <= kMaxBins (throws std::invalid_argument).
  void ComputeSpectrum(std::span<float> magnitudes);

  // w(i) = 0.42 - 0.5 cos(2 pi i / 4096) + 0.08 cos(4 pi i / 4096).
  std::span<const float, kFrameLength> Window() const noexcept { return window_; }

  // The transform output of the last ComputeSpectrum, Nyquist bin cleared
  // (layout as RealFft::Transform).
  std::span<const float, kTransformLength> Spectrum() const noexcept { return spectrum_; }

 private:
  std::array<float, kFrameLength> input_{};
  std::array<float, kTransformLength> decimated_{};
  std::array<float, kTransformLength> spectrum_{};
  RealFft transform_;
  std::array<float, kFrameLength> window_{};
};

}  // namespace kaz
