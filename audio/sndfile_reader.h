#pragma once
// Reading FLAC, Ogg Vorbis and Opus files, and WAV files beyond 8/16-bit
// PCM of one or two channels, as analysis audio through libsndfile.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/audio_reader.h"
#include "audio/block_assembler.h"
#include "audio/byte_source.h"
#include "audio/rate_converter.h"
#include "audio/sndfile_handle.h"

namespace kaz {

// What the file's name promised. It decides which containers are accepted
// and the texts of the errors.
enum class SndfileKind {
  Wav,   // RIFF WAVE (also WAVE_FORMAT_EXTENSIBLE): integer PCM of 8..32 bits, float
  Flac,  // native FLAC
  Ogg,   // Ogg with Vorbis or Opus inside
  Opus,  // the same, named .opus
};

// Decodes the file with libsndfile and delivers it as 16-bit mono at 11025
// Hz in blocks of the given size, converted the way WavReader converts a
// WAV file: the decoded frames are taken in source blocks of what 512 bytes
// of the file's sample layout hold (128 frames of 16-bit stereo, 256 of
// 16-bit mono), a last shorter block is dropped, every block is mixed down
// (AppendMonoFromNormalized: all channels averaged) and goes through the
// same RateConverter. A FLAC file made from a 16-bit WAV file therefore
// gives the very samples that WavReader gives for that WAV file (when no
// chunk follows its data).
//
// Raises, from the constructor: FileOpenError when the file cannot be opened;
// StreamReadError when the system cannot read it; for SndfileKind::Wav OpenWavError
// "Error in wav file." when libsndfile does not take the file or it is not
// a WAV file of integer or float PCM, "Invalid parameters passed to
// acmStreamOpen" for a sample rate outside 1000..384000 Hz, "Error opening
// stream." when the resampler cannot start; for the other kinds
// OpenAudioFileError "Error in flac file.", "Error in ogg file." or "Error in
// opus file." for each of those.
// From FillBuffer: the same "Error in ... file." exception when decoding or
// converting fails; StreamReadError when the system cannot read the file.
//
// Thread rules: as AudioReader; no locks.
class SndfileReader final : public AudioReader {
 public:
  static constexpr std::size_t kSourceBlockSize = 512;

  // Opens the file read-only. Precondition: bufferSize > 0 (raises
  // std::invalid_argument otherwise).
  SndfileReader(const std::filesystem::path& fileName, std::uint32_t bufferSize, SndfileKind kind);
  // Reads from a source the reader takes over (tests, fuzzing).
  SndfileReader(std::unique_ptr<ByteSource> source, std::uint32_t bufferSize, SndfileKind kind);
  ~SndfileReader() override;

  const std::uint8_t* GetBuffer() const override { return blocks_->Data(); }
  std::uint32_t GetBufferSize() const override { return blocks_->BlockSize(); }
  std::uint32_t FillBuffer() override;
  // Frames decoded / frames in the file when the file states its length,
  // else the read position in the file / its size.
  float GetProgress() const override;

  unsigned Channels() const { return channels_; }
  std::uint32_t SampleRate() const { return sampleRate_; }
  // Frames per source block (see above).
  std::size_t FramesPerBlock() const { return framesPerBlock_; }
  // True when the audio goes through 16000 Hz and ResampleTo11025.
  bool SixteenKilohertz() const { return converter_->SixteenKilohertz(); }

 private:
  [[noreturn]] void Refuse() const;
  void CheckFormat() const;
  void SetUpConversion(std::uint32_t bufferSize);

  SndfileKind kind_;
  std::unique_ptr<SndfileHandle> file_;
  unsigned channels_ = 0;
  std::uint32_t sampleRate_ = 0;
  std::size_t framesPerBlock_ = 0;
  std::unique_ptr<RateConverter> converter_;
  std::unique_ptr<BlockAssembler> blocks_;
  std::vector<double> sourceBlock_;  // one source block of decoded frames
  std::vector<std::int16_t> mono_;   // the same, mixed down
  bool ended_ = false;
};

}  // namespace kaz
