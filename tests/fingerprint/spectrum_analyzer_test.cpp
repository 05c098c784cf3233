#include "fingerprint/spectrum_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "test_signals.h"

namespace kaz {
namespace {

using test::kPi;

constexpr std::size_t kFrame = SpectrumAnalyzer::kFrameLength;

void Load(SpectrumAnalyzer& fourier, const std::vector<std::int16_t>& samples) {
  const auto input = fourier.Input();
  for (std::size_t i = 0; i < kFrame; ++i) {
    input[i] = static_cast<float>(samples[i]);
  }
}

TEST(SpectrumWindowTest, IsThePeriodicBlackmanWindow) {
  const SpectrumAnalyzer fourier;
  const auto w = fourier.Window();
  EXPECT_NEAR(w[0], 0.0f, 1e-7f);
  EXPECT_FLOAT_EQ(w[1024], 0.34f);
  EXPECT_FLOAT_EQ(w[2048], 1.0f);
  EXPECT_FLOAT_EQ(w[3072], 0.34f);
  // Periodic: w(4096 - i) = w(i), so the last weight is not zero.
  EXPECT_FLOAT_EQ(w[4095], w[1]);
  EXPECT_GT(w[4095], 0.0f);
  for (std::size_t i = 0; i < kFrame; ++i) {
    const double phase = 2.0 * kPi * static_cast<double>(i) / 4096.0;
    ASSERT_NEAR(w[i], 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase), 1e-7) << i;
  }
}

// Reference magnitudes in double precision: window (recomputed from the
// formula), average neighbouring pairs, direct DFT of 2048 points.
std::vector<double> ReferenceMagnitudes(const std::vector<std::int16_t>& x, std::size_t bins) {
  std::vector<double> y(2048);
  for (std::size_t i = 0; i < 2048; ++i) {
    const auto w = [](std::size_t j) {
      const double phase = 2.0 * kPi * static_cast<double>(j) / 4096.0;
      return 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
    };
    y[i] = (x[2 * i] * w(2 * i) + x[2 * i + 1] * w(2 * i + 1)) / 2.0;
  }
  std::vector<double> magnitudes(bins);
  for (std::size_t k = 0; k < bins; ++k) {
    std::complex<double> sum = 0.0;
    for (std::size_t t = 0; t < 2048; ++t) {
      sum += y[t] * std::polar(1.0, -2.0 * kPi * static_cast<double>((k * t) % 2048) / 2048.0);
    }
    magnitudes[k] = 2.0 * std::abs(sum);
  }
  return magnitudes;
}

TEST(SpectrumTest, MagnitudesMatchDoublePrecisionReference) {
  const std::vector<std::int16_t> frame = test::TonesWithNoise(kFrame, 11u);
  SpectrumAnalyzer fourier;
  Load(fourier, frame);
  std::vector<float> magnitudes(749, -1.0f);
  fourier.ComputeSpectrum(magnitudes);
  const std::vector<double> expected = ReferenceMagnitudes(frame, magnitudes.size());
  const double peak = *std::max_element(expected.begin(), expected.end());
  for (std::size_t k = 0; k < magnitudes.size(); ++k) {
    ASSERT_NEAR(magnitudes[k], expected[k], 2e-6 * peak) << "bin " << k;
  }
}

TEST(SpectrumTest, ToneLandsInItsBin) {
  // A cosine of k * 11025 / 4096 Hz peaks in bin k after the rate is halved.
  for (int bin : {3, 110, 300, 512, 748}) {
    std::vector<std::int16_t> frame(kFrame);
    for (std::size_t t = 0; t < kFrame; ++t) {
      frame[t] = test::ToSample(8000.0 * std::cos(2.0 * kPi * bin * static_cast<double>(t) / 4096.0));
    }
    SpectrumAnalyzer fourier;
    Load(fourier, frame);
    std::vector<float> magnitudes(749);
    fourier.ComputeSpectrum(magnitudes);
    const auto peak = std::max_element(magnitudes.begin(), magnitudes.end());
    EXPECT_EQ(peak - magnitudes.begin(), bin);
    // Amplitude times the window's sum (mean 0.42 over 2048 points), times
    // the gain of averaging neighbouring samples, cos(pi k / 4096).
    const double expected = 8000.0 * 0.42 * 2048.0 * std::cos(kPi * bin / 4096.0);
    EXPECT_NEAR(*peak, expected, 0.01 * expected) << "bin " << bin;
  }
}

TEST(SpectrumTest, NyquistBinIsClearedSoBinZeroHasNoSinePart) {
  // Pairs alternate in sign: after the rate is halved nearly all energy sits
  // in the Nyquist bin, which shares its place in the spectrum with bin 0's
  // (absent) sine part.
  std::vector<std::int16_t> frame(kFrame);
  for (std::size_t t = 0; t < kFrame; ++t) {
    frame[t] = static_cast<std::int16_t>((t / 2) % 2 == 0 ? 10000 : -10000);
  }
  SpectrumAnalyzer fourier;
  Load(fourier, frame);
  std::vector<float> magnitudes(4);
  fourier.ComputeSpectrum(magnitudes);
  EXPECT_EQ(fourier.Spectrum()[1024], 0.0f);
  EXPECT_FLOAT_EQ(magnitudes[0], 2.0f * std::abs(fourier.Spectrum()[0]));
  EXPECT_LT(magnitudes[0], 1.0f);
}

TEST(SpectrumTest, SilenceGivesZeroMagnitudes) {
  SpectrumAnalyzer fourier;
  Load(fourier, std::vector<std::int16_t>(kFrame, 0));
  std::vector<float> magnitudes(749, 5.0f);
  fourier.ComputeSpectrum(magnitudes);
  EXPECT_TRUE(std::all_of(magnitudes.begin(), magnitudes.end(), [](float m) { return m == 0.0f; }));
}

TEST(SpectrumTest, RejectsMoreBinsThanTheTransformHas) {
  SpectrumAnalyzer fourier;
  std::vector<float> magnitudes(SpectrumAnalyzer::kMaxBins + 1);
  EXPECT_THROW(fourier.ComputeSpectrum(magnitudes), std::invalid_argument);
  magnitudes.resize(SpectrumAnalyzer::kMaxBins);
  EXPECT_NO_THROW(fourier.ComputeSpectrum(magnitudes));
}

}  // namespace
}  // namespace kaz
