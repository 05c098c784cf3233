/*
 * Turns the frames that SndfileHandle decodes into the mono blocks AudioReader hands out. The
 * constructor opens the file, checks its format and only then sizes the conversion, because the
 * sizes are computed from the checked values. FillBuffer pulls source blocks through mixdown,
 * converter and assembler until the output block is full or the audio ends. Library and conversion
 * failures become the exception of the file's kind, while what the byte source raises passes
 * through unchanged.
 */
#include "audio/sndfile_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <stdexcept>

#include "audio/audio_errors.h"
#include "audio/file_byte_source.h"
#include "audio/pcm_mixdown.h"

namespace kaz {
namespace {

// libsndfile takes up to 1024 channels; more than that is no audio file.
constexpr int kMaxChannels = 1024;

const char* ErrorText(SndfileKind kind) {
  switch (kind) {
    case SndfileKind::Wav:
      return "Error in wav file.";
    case SndfileKind::Flac:
      return "Error in flac file.";
    case SndfileKind::Ogg:
      return "Error in ogg file.";
    case SndfileKind::Opus:
      return "Error in opus file.";
  }
  return "Error in wav file.";
}

// Bytes per sample of the file's own layout; the source blocks hold what
// 512 bytes of it would. Compressed codings count as 16-bit.
std::size_t BytesPerSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 1;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    // 16-bit PCM lands here too, along with Vorbis and Opus.
    default:
      return 2;
  }
}

bool IsPcmOrFloat(int subtype) {
  return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16 ||
         subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_FLOAT ||
         subtype == SF_FORMAT_DOUBLE;
}

// The containers and codings each kind of name admits. libsndfile would
// also take other types (raw MPEG among them) from bytes it merely guesses
// at; those stay refused.
bool Accepts(SndfileKind kind, int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  const int subtype = format & SF_FORMAT_SUBMASK;
  switch (kind) {
    case SndfileKind::Wav:
      return (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && IsPcmOrFloat(subtype);
    case SndfileKind::Flac:
      return major == SF_FORMAT_FLAC;
    case SndfileKind::Ogg:
    case SndfileKind::Opus:
      // An .ogg name may hold Opus and an .opus name Vorbis, but FLAC inside Ogg is refused.
      return major == SF_FORMAT_OGG && (subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS);
  }
  return false;
}

}  // namespace

SndfileReader::SndfileReader(const std::filesystem::path& fileName, std::uint32_t bufferSize, SndfileKind kind)
    : SndfileReader(std::make_unique<FileByteSource>(fileName), bufferSize, kind) {}

SndfileReader::SndfileReader(std::unique_ptr<ByteSource> source, std::uint32_t bufferSize, SndfileKind kind)
    : kind_(kind) {
  if (bufferSize == 0) throw std::invalid_argument("SndfileReader: buffer size 0");
  file_ = SndfileHandle::Open(std::move(source));
  if (!file_) Refuse();
  CheckFormat();
  SetUpConversion(bufferSize);
}

SndfileReader::~SndfileReader() = default;

void SndfileReader::Refuse() const {
  if (kind_ == SndfileKind::Wav) throw OpenWavError(ErrorText(kind_));
  throw OpenAudioFileError(ErrorText(kind_));
}

void SndfileReader::CheckFormat() const {
  if (!Accepts(kind_, file_->Format())) Refuse();
  // SetUpConversion divides by the channel count, so zero must be stopped here.
  if (file_->Channels() < 1 || file_->Channels() > kMaxChannels || file_->SampleRate() <= 0) Refuse();
}

void SndfileReader::SetUpConversion(std::uint32_t bufferSize) {
  channels_ = static_cast<unsigned>(file_->Channels());
  sampleRate_ = static_cast<std::uint32_t>(file_->SampleRate());
  // 24-bit stereo gives 512 / (2 * 3) = 85 frames. With 1024 channels of 16 bits the division
  // gives 0; without the minimum of 1, FillBuffer would ask for no frames and never see a short
  // block.
  framesPerBlock_ = std::max<std::size_t>(1, kSourceBlockSize / (channels_ * BytesPerSample(file_->Format())));
  try {
    converter_ = std::make_unique<RateConverter>(sampleRate_, framesPerBlock_);
  } catch (const ConversionError& e) {
    if (kind_ != SndfileKind::Wav) Refuse();
    if (e.kind() == ConversionError::FailureKind::InvalidParameters)
      throw OpenWavError("Invalid parameters passed to acmStreamOpen");
    throw OpenWavError("Error opening stream.");
  }
  // Sized, not just reserved: ReadFrames writes straight into it, and the mixdown takes the whole
  // vector as one block.
  sourceBlock_.resize(framesPerBlock_ * channels_);
  mono_.reserve(framesPerBlock_);
  // Twice the bound because the assembler counts bytes and a sample has two.
  blocks_ = std::make_unique<BlockAssembler>(bufferSize, 2 * converter_->OutputBound(framesPerBlock_));
}

std::uint32_t SndfileReader::FillBuffer() {
  blocks_->Begin();
  // Once ended_ is set, later calls read nothing and return only what the assembler still holds.
  while (!ended_ && !blocks_->Full()) {
    const std::size_t frames = file_->ReadFrames(sourceBlock_.data(), framesPerBlock_);
    // Must come before the length test: a decoding error also gives a short count and would
    // otherwise pass for the normal end.
    if (file_->DecodeFailed()) Refuse();
    if (frames < framesPerBlock_) {
      // The short last block is dropped, as the WAV reader drops its own.
      ended_ = true;
      break;
    }
    mono_.clear();
    AppendMonoFromNormalized(sourceBlock_, channels_, mono_);
    try {
      blocks_->Append(converter_->Convert(mono_));
    } catch (const ConversionError&) {
      Refuse();
    }
  }
  const std::uint32_t filled = blocks_->Filled();
  totalDelivered_ += filled;
  return filled;
}

float SndfileReader::GetProgress() const {
  const std::int64_t frames = file_->Frames();
  // SF_COUNT_MAX stands for an unknown length. Otherwise 11025 frames read of 44100 give 0.25; the
  // cap covers files that hold more frames than they state.
  if (frames > 0 && frames < SF_COUNT_MAX) {
    return static_cast<float>(
        std::min(1.0, static_cast<double>(file_->FramesRead()) / static_cast<double>(frames)));
  }
  return ReadProgress(file_->Source());
}

}  // namespace kaz
