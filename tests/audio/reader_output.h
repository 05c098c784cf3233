#pragma once
// Draining an audio reader in tests.
#include <cstdint>
#include <vector>

#include "audio/audio_reader.h"

namespace kaz {

struct ReaderOutput {
  std::vector<std::uint8_t> Bytes;         // everything delivered, in order
  std::vector<std::uint32_t> FillResults;  // FillBuffer results, the last one short
  std::vector<std::int64_t> Seconds;       // GetSeconds after each fill
  std::vector<float> Progress;             // GetProgress after each fill

  std::vector<std::int16_t> Samples() const {
    std::vector<std::int16_t> s(Bytes.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(Bytes[2 * i] | (Bytes[2 * i + 1] << 8)));
    return s;
  }
};

// Calls FillBuffer until the first short result.
inline ReaderOutput ReadAll(TAudioReader& reader) {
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
