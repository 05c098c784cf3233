/*
 * Turns the PCM bytes of a reader into fingerprint keys, one block at a time. OpenReader picks the
 * decoder; Extract then loops through filling the buffer, converting it to samples, keying them
 * and storing the keys. generator_ and blockKeys_ are shared by successive calls, so two Extract
 * calls on one object must not overlap.
 */
#include "create/file_extractor.h"

#include <array>
#include <stdexcept>

#include "audio/mp3_reader.h"
#include "audio/pcm_mixdown.h"
#include "audio/sndfile_reader.h"
#include "audio/wav_route.h"
#include "create/decode_error.h"
#include "fingerprint/stream_keyer.h"

namespace kaz {

static_assert(FileExtractor::kReaderBufferBytes == StreamKeyer::kBlockLength * sizeof(std::int16_t),
              "one reader block is one keyer block");

std::unique_ptr<AudioReader> FileExtractor::OpenReader(AudioFileKind kind, const std::filesystem::path& path) {
  switch (kind) {
    case AudioFileKind::Mp3:
      return std::make_unique<Mp3Reader>(path, kReaderBufferBytes);
    case AudioFileKind::Flac:
      return std::make_unique<SndfileReader>(path, kReaderBufferBytes, SndfileKind::Flac);
    case AudioFileKind::Ogg:
      return std::make_unique<SndfileReader>(path, kReaderBufferBytes, SndfileKind::Ogg);
    case AudioFileKind::Opus:
      return std::make_unique<SndfileReader>(path, kReaderBufferBytes, SndfileKind::Opus);
    // Wav leaves the switch, so the return below also covers a value outside the enumerators.
    case AudioFileKind::Wav:
      break;
  }
  return OpenWavReader(path, kReaderBufferBytes);
}

FileExtractor::ExtractionResult FileExtractor::Extract(AudioReader& reader, const ProgressFn& progress,
                                                const CancelFn& cancel) {
  // Checked outside the try below, so a wrong block size is not reported as a DecodeError.
  if (reader.GetBufferSize() != kReaderBufferBytes) {
    throw std::invalid_argument("FileExtractor needs a reader with blocks of 8192 bytes");
  }
  auto fingerprint = std::make_shared<FingerprintData>();
  // A new keyer per file: a cleared ring and a reset generator.
  StreamKeyer keyer(generator_);
  std::array<std::int16_t, StreamKeyer::kBlockLength> block{};
  for (;;) {
    try {
      // A short fill counts as the end: 20000 bytes give two blocks, and the remaining 3616 bytes
      // are dropped.
      if (reader.FillBuffer() < kReaderBufferBytes) break;
      // The reader delivers little-endian samples.
      DecodePcm16Le(std::span<const std::uint8_t>(reader.GetBuffer(), kReaderBufferBytes), block.data());
      blockKeys_.clear();
      keyer.AddBlock(block, blockKeys_);
      fingerprint->AddKeys(blockKeys_);
    } catch (const std::exception& e) {
      throw DecodeError(e.what(), keyer.BlockCount());
    }
    // The callbacks run outside the try, so an exception from them passes unchanged.
    if (progress) progress(reader.GetProgress());
    if (cancel && cancel()) return ExtractionResult{nullptr, keyer.BlockCount(), true};
  }
  // Audio shorter than one block still gives a fingerprint, without keys; a null one is returned
  // only on cancel.
  return ExtractionResult{std::move(fingerprint), keyer.BlockCount(), false};
}

FileExtractor::ExtractionResult FileExtractor::ExtractFile(AudioFileKind kind, const std::filesystem::path& path,
                                                    const ProgressFn& progress, const CancelFn& cancel) {
  const std::unique_ptr<AudioReader> reader = OpenReader(kind, path);
  return Extract(*reader, progress, cancel);
}

}  // namespace kaz
