// ParseMpegHeader over arbitrary bytes held in memory. Read errors are the
// parser's normal answer to short input; anything else (a crash, a result
// that points at no frame header) is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "audio/audio_errors.h"
#include "audio/memory_byte_source.h"
#include "audio/mpeg_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kaz::MemoryByteSource source(std::span<const std::uint8_t>(data, size));
  kaz::MpegHeaderInfo info;
  try {
    info = kaz::ParseMpegHeader(source);
  } catch (const kaz::StreamReadError&) {
    return 0;
  }
  if (info.Position < 0) return 0;
  const auto p = static_cast<std::size_t>(info.Position);
  if (p + 4 > size || data[p] != 0xFF || data[p + 1] < 0xE0) std::abort();
  if (info.Version < 1 || info.Version > 3 || info.Layer < 1 || info.Layer > 3) std::abort();
  if (info.Bitrate <= 0 || info.SampleRate < 8000 || info.SampleRate > 48000) std::abort();
  if (info.ChannelMode < 0 || info.ChannelMode > 3 || (info.Padding != 0 && info.Padding != 1)) std::abort();
  if (kaz::MpegFrameLength(info) <= 0) std::abort();
  return 0;
}
