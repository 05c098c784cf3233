#include "audio/wav_reader.h"

#include <cstring>
#include <stdexcept>

#include "audio/audio_errors.h"
#include "audio/file_byte_source.h"
#include "audio/pcm_mixdown.h"

namespace kaz {
namespace {

// RIFF header, 12 bytes:
//   0  "RIFF"
//   4  uint32 LE  file size - 8
//   8  "WAVE"
// then chunks, each an 8-byte header and its body:
//   0  4-byte id ("fmt ", "data", "LIST", ...)
//   4  uint32 LE  body size (read as signed; 0 or less is refused)
// "fmt " body (PCM, exactly 16 bytes accepted):
//   0  uint16 format tag (1 = PCM)    2  uint16 channels
//   4  uint32 sample rate             8  uint32 average bytes per second (not used)
//  12  uint16 block align            14  uint16 bits per sample
constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::uint32_t kFmtSize = 16;
constexpr std::uint16_t kFormatPcm = 1;

const char* const kErrorInWav = "Error in wav file.";
}  // namespace

WavReader::WavReader(const std::filesystem::path& fileName, std::uint32_t bufferSize)
    : WavReader(std::make_unique<FileByteSource>(fileName), bufferSize) {}

WavReader::WavReader(std::unique_ptr<ByteSource> source, std::uint32_t bufferSize) : source_(std::move(source)) {
  if (bufferSize == 0) throw std::invalid_argument("WavReader: buffer size 0");
  ReadChunks();
  SetUpConversion(bufferSize);
  source_->Seek(dataStart_);
}

WavReader::~WavReader() = default;

void WavReader::ReadChunks() {
  const std::int64_t fileSize = source_->Size();
  std::uint8_t riff[kRiffHeaderSize];
  source_->ReadExact(riff, sizeof riff);
  if (std::memcmp(riff, "RIFF", 4) != 0 || static_cast<std::int64_t>(ReadUint32Le(riff + 4)) + 8 != fileSize ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    throw OpenWavError(kErrorInWav);

  // Each pass moves at least 9 bytes on, so the walk ends within the file size.
  for (;;) {
    std::uint8_t header[kChunkHeaderSize];
    source_->ReadExact(header, sizeof header);
    const std::int64_t bodyStart = source_->Position();
    const auto size = static_cast<std::int32_t>(ReadUint32Le(header + 4));
    if (std::memcmp(header, "fmt ", 4) == 0) {
      // Extended records (18 or 40 bytes) are not accepted.
      if (size != static_cast<std::int32_t>(kFmtSize)) throw OpenWavError(kErrorInWav);
      std::uint8_t body[kFmtSize];
      source_->ReadExact(body, sizeof body);
      format_.FormatTag = ReadUint16Le(body);
      format_.Channels = ReadUint16Le(body + 2);
      format_.SampleRate = ReadUint32Le(body + 4);
      format_.BlockAlign = ReadUint16Le(body + 12);
      format_.BitsPerSample = ReadUint16Le(body + 14);
    } else if (std::memcmp(header, "data", 4) == 0) {
      dataStart_ = bodyStart;
    }
    if (size <= 0) throw OpenWavError(kErrorInWav);
    // No pad byte is skipped behind an odd size.
    const std::int64_t next = bodyStart + size;
    source_->Seek(next);
    if (next == fileSize) break;
  }
  if (dataStart_ < 0 || format_.FormatTag != kFormatPcm) throw OpenWavError(kErrorInWav);
}

void WavReader::SetUpConversion(std::uint32_t bufferSize) {
  if (format_.BitsPerSample != 8 && format_.BitsPerSample != 16) throw OpenWavError(kErrorInWav);
  if (format_.Channels != 1 && format_.Channels != 2) throw OpenWavError("Error opening stream.");
  if (format_.BlockAlign != format_.Channels * format_.BitsPerSample / 8)
    throw OpenWavError("Invalid parameters passed to acmStreamOpen");

  const std::size_t framesPerBlock = kSourceBlockSize / format_.BlockAlign;
  try {
    converter_ = std::make_unique<RateConverter>(format_.SampleRate, framesPerBlock);
  } catch (const ConversionError& e) {
    if (e.kind() == ConversionError::FailureKind::InvalidParameters)
      throw OpenWavError("Invalid parameters passed to acmStreamOpen");
    throw OpenWavError("Error opening stream.");
  }
  mono_.reserve(framesPerBlock);
  // The carry (bytes) starts with room for what one source block usually turns
  // into; it grows if ever more is left over.
  blocks_ = std::make_unique<BlockAssembler>(bufferSize, 2 * converter_->OutputBound(framesPerBlock));
}

std::uint32_t WavReader::FillBuffer() {
  blocks_->Begin();
  while (!blocks_->Full()) {
    if (source_->Read(sourceBlock_.data(), sourceBlock_.size()) < sourceBlock_.size()) break;
    mono_.clear();
    if (format_.BitsPerSample == 8)
      AppendMonoFromPcm8(sourceBlock_, format_.Channels, mono_);
    else
      AppendMonoFromPcm16Le(sourceBlock_, format_.Channels, mono_);
    try {
      blocks_->Append(converter_->Convert(mono_));
    } catch (const ConversionError&) {
      throw OpenWavError(kErrorInWav);
    }
  }
  const std::uint32_t filled = blocks_->Filled();
  totalDelivered_ += filled;
  return filled;
}

float WavReader::GetProgress() const {
  return ReadProgress(*source_);
}

}  // namespace kaz
