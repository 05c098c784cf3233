#pragma once
// Reading RIFF WAVE files with PCM data as analysis audio.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/audio_reader.h"
#include "audio/block_assembler.h"
#include "audio/byte_source.h"
#include "audio/rate_converter.h"

namespace kaz {

// Reads a PCM WAV file (8 or 16 bits, 1 or 2 channels, 1000..384000 Hz) and
// delivers it as 16-bit mono at 11025 Hz in blocks of the given size.
//
// The audio runs from the start of the data chunk to the end of the file:
// the data chunk's own size does not limit reading, so chunks behind it
// (LIST, for example) come out as samples too. The file is read in source
// blocks of 512 bytes; a last block shorter than that is dropped.
//
// Raises, from the constructor: FileOpenError when the file cannot be opened;
// StreamReadError when a chunk header or the format record lies past the end of
// the file; OpenWavError "Error in wav file." when the file is not RIFF/WAVE,
// the RIFF size is not the file size - 8, a "fmt " chunk is not exactly 16
// bytes, a chunk size is 0 or negative, no data chunk exists, the format
// tag is not PCM or the sample size is not 8 or 16 bits; OpenWavError "Error
// opening stream." for channel counts other than 1 and 2 or when the
// resampler cannot start; OpenWavError "Invalid parameters passed to
// acmStreamOpen" when the block alignment does not match the channels and
// bits or the sample rate is outside the range above.
// From FillBuffer: OpenWavError "Error in wav file." when converting a block
// fails; StreamReadError when the system cannot read the file.
//
// Conversion, and what each check of the original codec-manager route
// corresponds to here:
//   codec manager present (acmMetrics)      nothing to check: the code is linked in
//   acmStreamOpen: invalid parameters       block align != channels * bits / 8, or rate
//                                           out of range -> "Invalid parameters passed to acmStreamOpen"
//   acmStreamOpen: conversion not possible  channels not 1 or 2, or soxr_create fails
//                                           -> "Error opening stream."
//   bits other than 8 or 16                 refused as a bad file -> "Error in wav file."
//   acmStreamSize / header preparation      the buffer bounds are computed, they cannot fail
//   acmStreamConvert fails                  soxr_process fails -> "Error in wav file."
//   the converter itself                    channels averaged to mono (8-bit: (v - 128) << 8),
//                                           then libsoxr to 16000 Hz (rate a multiple of
//                                           8000) or 11025 Hz, no resampling when the
//                                           rate is already that
//   carry too large for the output block    no failure: the carry is a queue, and full
//                                           blocks are served from it (see BlockAssembler)
class WavReader final : public AudioReader {
 public:
  static constexpr std::size_t kSourceBlockSize = 512;

  // Opens the file read-only. Precondition: bufferSize > 0 (raises
  // std::invalid_argument otherwise).
  WavReader(const std::filesystem::path& fileName, std::uint32_t bufferSize);
  // Reads from a source the reader takes over (tests, fuzzing).
  WavReader(std::unique_ptr<ByteSource> source, std::uint32_t bufferSize);
  ~WavReader() override;

  const std::uint8_t* GetBuffer() const override { return blocks_->Data(); }
  std::uint32_t GetBufferSize() const override { return blocks_->BlockSize(); }
  std::uint32_t FillBuffer() override;
  float GetProgress() const override;

  // True when the audio goes through 16000 Hz and ResampleTo11025.
  bool SixteenKilohertz() const { return converter_->SixteenKilohertz(); }

 private:
  struct FmtRecord {  // what is used of the 16-byte "fmt " record
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
  };

  void ReadChunks();
  void SetUpConversion(std::uint32_t bufferSize);

  std::unique_ptr<ByteSource> source_;
  FmtRecord format_;
  std::int64_t dataStart_ = -1;
  std::unique_ptr<RateConverter> converter_;
  std::unique_ptr<BlockAssembler> blocks_;
  std::array<std::uint8_t, kSourceBlockSize> sourceBlock_{};
  std::vector<std::int16_t> mono_;  // one source block mixed down
};

}  // namespace kaz
