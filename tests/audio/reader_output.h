#pragma once
// Draining an audio reader in tests, and the samples in captured bytes.
#include <cstdint>
#include <span>
#include <vector>

#include "audio/audio_reader.h"
#include "audio/pcm_mixdown.h"

namespace kaz {

// The signed 16-bit little-endian samples in `bytes`; an odd last byte is
// ignored.
inline std::vector<std::int16_t> Samples16(std::span<const std::uint8_t> bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  DecodePcm16Le(bytes, samples.data());
  return samples;
}

struct ReaderOutput {
  std::vector<std::uint8_t> Bytes;         // everything delivered, in order
  std::vector<std::uint32_t> FillResults;  // FillBuffer results, the last one short
  std::vector<std::int64_t> Seconds;       // GetSeconds after each fill
  std::vector<float> Progress;             // GetProgress after each fill

  std::vector<std::int16_t> Samples() const { return Samples16(Bytes); }
};

// Calls FillBuffer until the first short result.
inline ReaderOutput ReadAll(AudioReader& reader) {
  ReaderOutput out;
  for (;;) {
    const std::uint32_t n = reader.FillBuffer();
    out.FillResults.push_back(n);
    out.Seconds.push_back(reader.GetSeconds());
    out.Progress.push_back(reader.GetProgress());
    out.Bytes.insert(out.Bytes.end(), reader.GetBuffer(), reader.GetBuffer() + n);
    if (n != reader.GetBufferSize()) return out;
  }
}

}  // namespace kaz
