#pragma once
// Decoding 16-bit little-endian PCM, and turning interleaved PCM into 16-bit
// mono samples.
// Two channels are averaged: floor((left + right) / 2). 8-bit samples are
// unsigned and become signed 16-bit as (v - 128) << 8.
#include <cstdint>
#include <span>
#include <vector>

namespace kaz {

// An unsigned 16-bit little-endian value at p: WAV header fields, and the
// bit pattern of a sample. Inline because it sits in per-sample loops.
inline std::uint16_t ReadUint16Le(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// An unsigned 32-bit little-endian value at p: WAV chunk sizes and rates.
inline std::uint32_t ReadUint32Le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One signed 16-bit little-endian sample at p.
inline std::int16_t Pcm16LeSample(const std::uint8_t* p) { return static_cast<std::int16_t>(ReadUint16Le(p)); }

// bytes.size() / 2 samples into out, which must have room for them; an odd
// last byte is ignored.
inline void DecodePcm16Le(std::span<const std::uint8_t> bytes, std::int16_t* out) {
  const std::size_t count = bytes.size() / 2;
  for (std::size_t i = 0; i < count; ++i) out[i] = Pcm16LeSample(bytes.data() + 2 * i);
}

// Preconditions for the three below: channels is 1 or 2. A trailing
// partial frame (fewer bytes or samples than one frame) is ignored.

// 8-bit unsigned PCM bytes, as stored in WAV files.
void AppendMonoFromPcm8(std::span<const std::uint8_t> bytes, unsigned channels, std::vector<std::int16_t>& out);

// 16-bit signed little-endian PCM bytes, as stored in WAV files.
void AppendMonoFromPcm16Le(std::span<const std::uint8_t> bytes, unsigned channels, std::vector<std::int16_t>& out);

// 16-bit signed samples in the machine's byte order, as decoders deliver them.
void AppendMonoFromInt16(std::span<const std::int16_t> samples, unsigned channels, std::vector<std::int16_t>& out);

// Samples normalised to -1..1 (full scale 1.0 = 32768), any number of
// channels (precondition: channels >= 1). Each frame becomes
// floor(32768 * sum / channels), clamped to the 16-bit range; NaN counts as
// 0. For samples that came from 16-bit integers (v / 32768) this equals the
// integer mixdown above: v itself for one channel, floor((l + r) / 2) for two.
void AppendMonoFromNormalized(std::span<const double> samples, unsigned channels, std::vector<std::int16_t>& out);

}  // namespace kaz
