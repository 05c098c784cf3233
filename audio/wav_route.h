#pragma once
// Choosing the reader for a WAV file: WavReader for the 8/16-bit PCM of
// one or two channels that it converts itself, SndfileReader for the wider
// layouts that it refuses.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "audio/audio_reader.h"
#include "audio/byte_source.h"

namespace kaz {

enum class WavRoute {
  Classic,  // WavReader: also every file whose header it must refuse
  SndFile,  // SndfileReader with SndfileKind::Wav
};

// Reads the RIFF header and the first "fmt " chunk (chunks walked as
// WavReader walks them) and picks the route. SndFile only for a readable
// header describing a layout that WavReader refuses although the file is a
// sound WAV file:
//   format tag 1 (PCM)                 8, 16, 24 or 32 bits and more than 16 bits
//                                      or more than two channels
//   format tag 3 (IEEE float)          32 or 64 bits
//   format tag 0xFFFE (extensible)     a record of at least 40 bytes whose
//                                      subformat is PCM or float as above
// with 1..1024 channels. Everything else, broken files included, takes the
// classic route, so WavReader's refusals and their texts stay as they are.
// Reads from the start whatever the source's position; leaves it at
// position 0. Raises StreamReadError when the system
// cannot read the source.
WavRoute WavRouteOf(ByteSource& source);

// The reader for a WAV file, with blocks of bufferSize bytes: WavReader or
// SndfileReader by WavRouteOf. Raises what the chosen reader's constructor
// raises (FileOpenError, StreamReadError, OpenWavError).
std::unique_ptr<AudioReader> OpenWavReader(const std::filesystem::path& fileName, std::uint32_t bufferSize);
std::unique_ptr<AudioReader> OpenWavReader(std::unique_ptr<ByteSource> source, std::uint32_t bufferSize);

}  // namespace kaz
