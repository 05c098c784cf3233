#pragma once
// Test audio for extraction: music-like samples at the analysis rate, WAV
// files of an exact number of them, and the keys a fingerprint ends up with.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "store/ifingerprint.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz::test {

inline constexpr std::size_t kBlock = 4096;
inline constexpr std::uint32_t kAnalysisRate = 11025;

// Exactly `count` mono samples at 11025 Hz of the piece drawn from `seed`.
inline std::vector<std::int16_t> MusicSamples(std::size_t count, std::uint64_t seed = 7) {
  const double seconds = static_cast<double>(count) / kAnalysisRate + 0.1;
  std::vector<std::int16_t> samples = test_support::TestSignal(seed).Music(seconds, kAnalysisRate, 1).Samples;
  samples.resize(count);
  return samples;
}

// Writes `samples` as a 16-bit mono WAV file at 11025 Hz, which the WAV
// reader delivers unchanged.
inline void WriteAnalysisWav(const std::filesystem::path& path, std::vector<std::int16_t> samples) {
  test_support::InterleavedAudio audio;
  audio.Samples = std::move(samples);
  audio.SampleRate = kAnalysisRate;
  audio.Channels = 1;
  test_support::WriteWavFile(path, audio, 16);
}

// All keys of a fingerprint, in its order.
inline std::vector<std::uint32_t> KeysOf(const IFingerprint& fingerprint) {
  std::vector<std::uint32_t> keys;
  for (int i = 0; i < fingerprint.KeyCount(); ++i) keys.push_back(fingerprint.Key(i));
  return keys;
}

}  // namespace kaz::test
