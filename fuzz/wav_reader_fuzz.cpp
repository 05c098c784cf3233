// WavReader over arbitrary bytes held in memory: open, then read every
// block. The reader's own exceptions are its normal answer to bad files;
// crashes, undefined behaviour, leaks and endless loops are bugs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "audio/audio_errors.h"
#include "audio/memory_byte_source.h"
#include "audio/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kaz::WavReader reader(
        std::make_unique<kaz::MemoryByteSource>(std::span<const std::uint8_t>(data, size)), 8192);
    // One 512-byte source block yields at most a few output blocks, so
    // reading ends well within this many calls.
    const std::size_t maxCalls = 8 * (size / 512 + 2);
    for (std::size_t calls = 0;; ++calls) {
      if (calls > maxCalls) std::abort();
      const std::uint32_t n = reader.FillBuffer();
      const float progress = reader.GetProgress();
      if (n > reader.GetBufferSize() || progress < 0.0f || progress > 1.0f) std::abort();
      if (n < reader.GetBufferSize()) break;
    }
    if (reader.FillBuffer() != 0) std::abort();  // the end stays the end
  } catch (const kaz::OpenWavError&) {
  } catch (const kaz::StreamReadError&) {
  }
  return 0;
}
