#pragma once

// Deterministic test audio for the fingerprint tests: every signal is a
// formula or a fixed-seed generator, so failures reproduce exactly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kaz::test {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kSampleRate = 11025.0;

inline std::int16_t ToSample(double v) {
  return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// A few steady tones inside the analysed range over white noise.
inline std::vector<std::int16_t> TonesWithNoise(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 800.0);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    samples[i] = ToSample(5000.0 * std::sin(2.0 * kPi * 523.25 * t) +
                          3000.0 * std::sin(2.0 * kPi * 987.8 * t + 0.3) +
                          2000.0 * std::sin(2.0 * kPi * 1661.2 * t + 1.1) + noise(random));
  }
  return samples;
}

// White noise only.
inline std::vector<std::int16_t> Noise(std::size_t count, std::uint32_t seed, double deviation) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, deviation);
  std::vector<std::int16_t> samples(count);
  for (auto& s : samples) {
    s = ToSample(noise(random));
  }
  return samples;
}

// The signal of the golden keys, from a formula only: two tones, one of them
// amplitude-modulated, and a chirp sweeping 250 -> 2100 Hz over 1.5 s, so
// that the band energies change from frame to frame.
inline std::vector<std::int16_t> GoldenSignal(std::size_t count) {
  std::vector<std::int16_t> samples(count);
  const double f0 = 250.0;
  const double f1 = 2100.0;
  const double sweep = 1.5;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double chirp_phase = 2.0 * kPi * (f0 * t + (f1 - f0) * t * t / (2.0 * sweep));
    const double tremolo = 0.5 + 0.5 * std::sin(2.0 * kPi * 3.0 * t);
    samples[i] = ToSample(4000.0 * std::sin(2.0 * kPi * 440.0 * t) +
                          3000.0 * tremolo * std::sin(2.0 * kPi * 1250.0 * t) +
                          5000.0 * std::sin(chirp_phase));
  }
  return samples;
}

}  // namespace kaz::test
