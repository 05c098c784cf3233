#include "audio/mp3_reader.h"

#include <mpg123.h>

#include <stdexcept>

#include "audio/audio_errors.h"
#include "audio/file_byte_source.h"
#include "audio/pcm_mixdown.h"

namespace kaz {
namespace {

const char* const kErrorFormat = "Error in mp3 format.";
const char* const kErrorReading = "Error reading mp3.";
const char* const kErrorOpening = "Error opening stream.";
const char* const kNoCodec = "Could not find any ACM MP3 Codecs.";
const char* const kNoConversion = "No appropriate ACM Codec found to convert this MP3.";
const char* const kInvalidParameters = "Invalid parameters passed to acmStreamOpen";

// One decoder read: four Layer I-III frames of 1152 stereo samples.
constexpr std::size_t kDecodeChunkSamples = 4 * 1152 * 2;
// Typical output of one 522-byte piece, mixed down: two frames.
constexpr std::size_t kTypicalPieceSamples = 2 * 1152;
// Reads that deliver nothing without asking for input are allowed this
// many times in a row; more means the decoder is stuck.
constexpr int kMaxIdleReads = 64;

}  // namespace

void Mp3Reader::DecoderDelete::operator()(mpg123_handle_struct* h) const { mpg123_delete(h); }

Mp3Reader::Mp3Reader(const std::filesystem::path& fileName, std::uint32_t bufferSize)
    : Mp3Reader(std::make_unique<FileByteSource>(fileName), bufferSize) {}

Mp3Reader::Mp3Reader(std::unique_ptr<ByteSource> source, std::uint32_t bufferSize) : source_(std::move(source)) {
  if (bufferSize == 0) throw std::invalid_argument("Mp3Reader: buffer size 0");
  try {
    header_ = ParseMpegHeader(*source_);
  } catch (const StreamReadError&) {
    throw OpenMp3Error(kErrorFormat);
  }
  if (header_.Position < 0) throw OpenMp3Error(kErrorFormat);
  source_->Seek(0);

  SetUpDecoder();
  try {
    converter_ = std::make_unique<RateConverter>(static_cast<std::uint32_t>(header_.SampleRate), kTypicalPieceSamples);
  } catch (const ConversionError& e) {
    throw OpenMp3Error(e.kind() == ConversionError::FailureKind::InvalidParameters ? kInvalidParameters : kErrorOpening);
  }
  decodeChunk_.resize(kDecodeChunkSamples);
  mono_.reserve(kTypicalPieceSamples);
  blocks_ = std::make_unique<BlockAssembler>(bufferSize, 2 * 2 * kTypicalPieceSamples);
}

Mp3Reader::~Mp3Reader() = default;

void Mp3Reader::SetUpDecoder() {
  const char** decoders = mpg123_decoders();
  if (decoders == nullptr || decoders[0] == nullptr) throw OpenMp3Error(kNoCodec);
  int error = MPG123_OK;
  decoder_.reset(mpg123_new(nullptr, &error));
  if (!decoder_) throw OpenMp3Error(error == MPG123_BAD_DECODER ? kNoCodec : kErrorOpening);
  mpg123_handle* h = decoder_.get();

  // Quiet: library code must not print. No internal resampling: the rate
  // conversion is ours, and a stream at an unexpected rate must show up as
  // such rather than be stretched.
  if (mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK ||
      mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0) != MPG123_OK ||
      mpg123_format_none(h) != MPG123_OK)
    throw OpenMp3Error(kInvalidParameters);
  // Signed 16-bit output, mono or stereo as the stream has it, at the rate
  // of the first header.
  if (mpg123_format(h, header_.SampleRate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
    throw OpenMp3Error(kNoConversion);
  // The other native rates are admitted as well, only so that a stream at
  // another rate reaches the check in DecodeSourceBlock: with no admissible
  // format at all libmpg123 complains on stderr even when told to be quiet.
  const long* rates = nullptr;
  std::size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (std::size_t i = 0; i < rateCount; ++i) {
    if (mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
      throw OpenMp3Error(kInvalidParameters);
  }
  if (mpg123_open_feed(h) != MPG123_OK) throw OpenMp3Error(kErrorOpening);
  decodedChannels_ = header_.ChannelMode == 3 ? 1 : 2;
}

void Mp3Reader::DecodeSourceBlock() {
  mpg123_handle* h = decoder_.get();
  if (mpg123_feed(h, sourceBlock_.data(), sourceBlock_.size()) != MPG123_OK) throw OpenMp3Error(kErrorReading);
  mono_.clear();
  int idleReads = 0;
  for (;;) {
    std::size_t bytes = 0;
    const int rc = mpg123_read(h, decodeChunk_.data(), decodeChunk_.size() * sizeof(std::int16_t), &bytes);
    if (bytes > 0) {
      AppendMonoFromInt16(std::span<const std::int16_t>(decodeChunk_.data(), bytes / sizeof(std::int16_t)),
                          static_cast<unsigned>(decodedChannels_), mono_);
    }
    if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0;
      int encoding = 0;
      if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) throw OpenMp3Error(kErrorReading);
      if (rate != header_.SampleRate || encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2)
        throw OpenMp3Error(kNoConversion);
      decodedChannels_ = channels;
      continue;
    }
    if (rc != MPG123_OK) {
      throw OpenMp3Error(mpg123_errcode(h) == MPG123_BAD_OUTFORMAT ? kNoConversion : kErrorReading);
    }
    if (bytes == 0 && ++idleReads > kMaxIdleReads) throw OpenMp3Error(kErrorReading);
  }
  try {
    blocks_->Append(converter_->Convert(mono_));
  } catch (const ConversionError&) {
    throw OpenMp3Error(kErrorReading);
  }
}

std::uint32_t Mp3Reader::FillBuffer() {
  blocks_->Begin();
  while (!blocks_->Full()) {
    if (source_->Read(sourceBlock_.data(), sourceBlock_.size()) < sourceBlock_.size()) break;
    DecodeSourceBlock();
  }
  const std::uint32_t filled = blocks_->Filled();
  if (filled == 0 && totalDelivered_ == 0) throw OpenMp3Error("Error in mp3 file.");
  totalDelivered_ += filled;
  return filled;
}

float Mp3Reader::GetProgress() const {
  return ReadProgress(*source_);
}

}  // namespace kaz
