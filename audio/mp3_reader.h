#pragma once
// Reading MPEG audio files (MP3) as analysis audio.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/audio_reader.h"
#include "audio/block_assembler.h"
#include "audio/byte_source.h"
#include "audio/mpeg_header.h"
#include "audio/rate_converter.h"

struct mpg123_handle_struct;

namespace kaz {

// Reads an MPEG audio file and delivers it as 16-bit mono at 11025 Hz in
// blocks of the given size.
//
// The sample rate and channel mode come from the first valid frame header
// (ParseMpegHeader). Decoding then starts at the first byte of the file;
// the decoder skips what is not audio frames (ID3 tags, junk). The file is
// fed to the decoder in source blocks of 522 bytes; a last block shorter
// than that is dropped.
//
// Raises, from the constructor: FileOpenError when the file cannot be opened;
// OpenMp3Error "Error in mp3 format." when the header parse fails (a file
// shorter than 128 bytes included) or finds no header; the other OpenMp3Error
// messages as in the table below.
// From FillBuffer: OpenMp3Error "Error in mp3 file." when the first call yields
// no audio at all; OpenMp3Error "Error reading mp3." when decoding or
// converting a block fails; OpenMp3Error "No appropriate ACM Codec found to
// convert this MP3." when the stream turns out to have another sample rate
// than its first header announced; StreamReadError when the system cannot read
// the file.
//
// The decoder is libmpg123 in feed mode, the rate conversion libsoxr. What
// each check of the original codec-manager route corresponds to here:
//   codec manager present (acmMetrics)       nothing to check: the code is linked in
//   no driver offers MPEG Layer-3            mpg123_decoders() is empty, or mpg123_new fails
//                                            for want of a decoder
//                                            -> "Could not find any ACM MP3 Codecs."
//   acmStreamOpen: invalid parameters        a decoder parameter is refused, or the
//                                            resampler refuses the rate
//                                            -> "Invalid parameters passed to acmStreamOpen"
//   acmStreamOpen: conversion not possible   mpg123_format refuses the stream's rate with
//                                            16-bit output, or the decoder later reports
//                                            another rate or encoding than that
//                                            -> "No appropriate ACM Codec found to convert this MP3."
//   acmStreamOpen: any other error           mpg123_new or mpg123_open_feed fails, or the
//                                            resampler cannot start -> "Error opening stream."
//   acmStreamSize / header preparation       the buffer bounds are computed, they cannot fail
//   acmStreamConvert fails                   mpg123_feed / mpg123_read report an error, or
//                                            soxr_process fails -> "Error reading mp3."
//   carry too large for the output block     no failure, see below
//
// Decoded output: the decoder may release nothing for one 522-byte piece
// (while it skips a tag or waits for a frame to complete) and several frames
// for another (short frames at low bitrates: up to about 22 frames, some
// 50 KB of stereo samples, per piece). All output of a piece is taken at
// once and converted as one block; the working buffers start at the size a
// piece of ordinary frames needs and grow for larger ones, and what does
// not fit into the output block waits in the carry queue, so no audio is
// dropped. Channels are averaged to mono before resampling.
class Mp3Reader final : public AudioReader {
 public:
  static constexpr std::size_t kSourceBlockSize = 522;

  // Opens the file read-only. Precondition: bufferSize > 0 (raises
  // std::invalid_argument otherwise).
  Mp3Reader(const std::filesystem::path& fileName, std::uint32_t bufferSize);
  // Reads from a source the reader takes over (tests, fuzzing).
  Mp3Reader(std::unique_ptr<ByteSource> source, std::uint32_t bufferSize);
  ~Mp3Reader() override;

  const std::uint8_t* GetBuffer() const override { return blocks_->Data(); }
  std::uint32_t GetBufferSize() const override { return blocks_->BlockSize(); }
  std::uint32_t FillBuffer() override;
  float GetProgress() const override;

  // The frame header that the stream was described by.
  const MpegHeaderInfo& Header() const { return header_; }
  // True when the audio goes through 16000 Hz and ResampleTo11025.
  bool SixteenKilohertz() const { return converter_->SixteenKilohertz(); }

 private:
  struct DecoderDelete {
    void operator()(mpg123_handle_struct* h) const;
  };

  void SetUpDecoder();
  void DecodeSourceBlock();

  std::unique_ptr<ByteSource> source_;
  MpegHeaderInfo header_;
  std::unique_ptr<mpg123_handle_struct, DecoderDelete> decoder_;
  int decodedChannels_ = 0;
  std::unique_ptr<RateConverter> converter_;
  std::unique_ptr<BlockAssembler> blocks_;
  std::array<std::uint8_t, kSourceBlockSize> sourceBlock_{};
  std::vector<std::int16_t> decodeChunk_;  // one read from the decoder
  std::vector<std::int16_t> mono_;         // all output of one source block, mixed down
};

}  // namespace kaz
