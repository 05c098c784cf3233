#pragma once
// Choosing the reader for a WAV file: TWavReader for the 8/16-bit PCM of
// one or two channels that it converts itself, TSndFileReader for the wider
// layouts that it refuses.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "audio/audio_reader.h"
#include "audio/byte_source.h"

namespace kaz {

enum class TWavRoute {
  Classic,  // TWavReader: also every file whose header it must refuse
  SndFile,  // TSndFileReader with TSndFileKind::Wav
};

// Reads the RIFF header and the first "fmt " chunk (chunks walked as
// TWavReader walks them) and picks the route. SndFile only for a readable
// header describing a layout that TWavReader refuses although the file is a
// sound WAV file:
//   format tag 1 (PCM)                 8, 16, 24 or 32 bits and more than 16 bits
//                                      or more than two channels
//   format tag 3 (IEEE float)          32 or 64 bits
//   format tag 0xFFFE (extensible)     a record of at least 40 bytes whose
//                                      subformat is PCM or float as above
// with 1..1024 channels. Everything else, broken files included, takes the
// classic route, so TWavReader's refusals and their texts stay as they are.
// Reads from the start whatever the source's position; leaves it at
// position 0. Raises EStreamRead when the system
// cannot read the source.
TWavRoute WavRouteOf(TByteSource& source);

// The reader for a WAV file, with blocks of bufferSize bytes: TWavReader or
// TSndFileReader by WavRouteOf. Raises what the chosen reader's constructor
// raises (EFileOpen, EStreamRead, EOpenWAV).
std::unique_ptr<TAudioReader> OpenWavReader(const std::filesystem::path& fileName, std::uint32_t bufferSize);
std::unique_ptr<TAudioReader> OpenWavReader(std::unique_ptr<TByteSource> source, std::uint32_t bufferSize);

}  // namespace kaz
