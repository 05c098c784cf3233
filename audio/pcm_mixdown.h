#pragma once
// Turning interleaved PCM of one or two channels into 16-bit mono samples.
// Two channels are averaged: floor((left + right) / 2). 8-bit samples are
// unsigned and become signed 16-bit as (v - 128) << 8.
#include <cstdint>
#include <span>
#include <vector>

namespace kaz {

// Preconditions for all three: channels is 1 or 2. A trailing partial frame
// (fewer bytes or samples than one frame) is ignored.

// 8-bit unsigned PCM bytes, as stored in WAV files.
void AppendMonoFromPcm8(std::span<const std::uint8_t> bytes, unsigned channels, std::vector<std::int16_t>& out);

// 16-bit signed little-endian PCM bytes, as stored in WAV files.
void AppendMonoFromPcm16Le(std::span<const std::uint8_t> bytes, unsigned channels, std::vector<std::int16_t>& out);

// 16-bit signed samples in the machine's byte order, as decoders deliver them.
void AppendMonoFromInt16(std::span<const std::int16_t> samples, unsigned channels, std::vector<std::int16_t>& out);

}  // namespace kaz
