/*
 * Turns interleaved PCM into 16-bit mono, appending one value per whole frame behind whatever the
 * caller's vector already holds. The integer paths share one averaging helper, while the
 * floating-point path sums in double and clamps. No state is kept between calls, so a frame split
 * across two calls is lost.
 */
#include "audio/pcm_mixdown.h"

#include <cmath>

namespace kaz {
namespace {

// The int parameters keep the sum from overflowing: 32767 and 32767 add to 65534 and give 32767.
// Odd sums round down, so -3 and 0 give -2.
std::int16_t Average(int left, int right) {
  // Arithmetic shift: floor division, the same on every platform under C++20.
  return static_cast<std::int16_t>((left + right) >> 1);
}

// Maps 0 to -32768, 128 to 0 and 255 to 32512, so the result always fits 16 bits.
int FromPcm8(std::uint8_t v) { return (static_cast<int>(v) - 128) * 256; }

}  // namespace

void AppendMonoFromPcm8(std::span<const std::uint8_t> bytes, unsigned channels, std::vector<std::int16_t>& out) {
  const std::size_t frames = bytes.size() / channels;
  out.reserve(out.size() + frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const std::uint8_t* f = bytes.data() + i * channels;
    out.push_back(channels == 1 ? static_cast<std::int16_t>(FromPcm8(f[0])) : Average(FromPcm8(f[0]), FromPcm8(f[1])));
  }
}

void AppendMonoFromPcm16Le(std::span<const std::uint8_t> bytes, unsigned channels, std::vector<std::int16_t>& out) {
  const std::size_t frameBytes = 2u * channels;
  const std::size_t frames = bytes.size() / frameBytes;
  out.reserve(out.size() + frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const std::uint8_t* f = bytes.data() + i * frameBytes;
    out.push_back(channels == 1 ? Pcm16LeSample(f) : Average(Pcm16LeSample(f), Pcm16LeSample(f + 2)));
  }
}

void AppendMonoFromInt16(std::span<const std::int16_t> samples, unsigned channels, std::vector<std::int16_t>& out) {
  if (channels == 1) {
    out.insert(out.end(), samples.begin(), samples.end());
    return;
  }
  // Every channel count other than 1 is read as stereo here.
  const std::size_t frames = samples.size() / 2;
  out.reserve(out.size() + frames);
  for (std::size_t i = 0; i < frames; ++i) out.push_back(Average(samples[2 * i], samples[2 * i + 1]));
}

void AppendMonoFromNormalized(std::span<const double> samples, unsigned channels, std::vector<std::int16_t>& out) {
  const std::size_t frames = samples.size() / channels;
  out.reserve(out.size() + frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double* f = samples.data() + i * channels;
    double sum = 0.0;
    for (unsigned c = 0; c < channels; ++c) sum += f[c];
    // Scaling by a power of two is exact, so integer sources keep their values.
    const double value = std::floor(sum * 32768.0 / channels);
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
      out.push_back(0);
    } else if (value >= 32767.0) {
      out.push_back(32767);
    } else if (value <= -32768.0) {
      out.push_back(-32768);
    } else {
      out.push_back(static_cast<std::int16_t>(value));
    }
  }
}

}  // namespace kaz
