#pragma once
// Writing test audio as PCM WAV files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "support/test_signal.h"

namespace kaz::test_support {

// The bytes of a canonical PCM WAV file: RIFF header, a 16-byte "fmt "
// chunk, a "data" chunk. bitsPerSample 16 stores the samples as they are;
// 8 stores unsigned bytes (sample >> 8) + 128.
// Preconditions: bitsPerSample 8 or 16; audio.Channels 1 or 2.
std::vector<std::uint8_t> WavFileBytes(const InterleavedAudio& audio, unsigned bitsPerSample = 16);

// Writes WavFileBytes(audio, bitsPerSample) to path. Raises std::runtime_error on failure.
void WriteWavFile(const std::filesystem::path& path, const InterleavedAudio& audio, unsigned bitsPerSample = 16);

// Writes bytes to path, replacing the file. Raises std::runtime_error on failure.
void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Reads a whole file. Raises std::runtime_error on failure.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

}  // namespace kaz::test_support
