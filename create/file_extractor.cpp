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

static_assert(TFileExtractor::kReaderBufferBytes == TStreamKeyer::kBlockLength * sizeof(std::int16_t),
              "one reader block is one keyer block");

std::unique_ptr<TAudioReader> TFileExtractor::OpenReader(TAudioFileKind kind, const std::filesystem::path& path) {
  switch (kind) {
    case TAudioFileKind::Mp3:
      return std::make_unique<TMP3Reader>(path, kReaderBufferBytes);
    case TAudioFileKind::Flac:
      return std::make_unique<TSndFileReader>(path, kReaderBufferBytes, TSndFileKind::Flac);
    case TAudioFileKind::Ogg:
      return std::make_unique<TSndFileReader>(path, kReaderBufferBytes, TSndFileKind::Ogg);
    case TAudioFileKind::Opus:
      return std::make_unique<TSndFileReader>(path, kReaderBufferBytes, TSndFileKind::Opus);
    case TAudioFileKind::Wav:
      break;
  }
  return OpenWavReader(path, kReaderBufferBytes);
}

TFileExtractor::TResult TFileExtractor::Extract(TAudioReader& reader, const ProgressFn& progress,
                                                const CancelFn& cancel) {
  if (reader.GetBufferSize() != kReaderBufferBytes) {
    throw std::invalid_argument("TFileExtractor needs a reader with blocks of 8192 bytes");
  }
  auto fingerprint = std::make_shared<TSongServer>();
  // A new keyer per file: a cleared ring and a reset generator.
  TStreamKeyer keyer(generator_);
  std::array<std::int16_t, TStreamKeyer::kBlockLength> block{};
  for (;;) {
    try {
      if (reader.FillBuffer() < kReaderBufferBytes) break;
      // The reader delivers little-endian samples.
      DecodePcm16Le(std::span<const std::uint8_t>(reader.GetBuffer(), kReaderBufferBytes), block.data());
      blockKeys_.clear();
      keyer.AddBlock(block, blockKeys_);
      fingerprint->AddKeys(blockKeys_);
    } catch (const std::exception& e) {
      throw EDecodeError(e.what(), keyer.BlockCount());
    }
    if (progress) progress(reader.GetProgress());
    if (cancel && cancel()) return TResult{nullptr, keyer.BlockCount(), true};
  }
  return TResult{std::move(fingerprint), keyer.BlockCount(), false};
}

TFileExtractor::TResult TFileExtractor::ExtractFile(TAudioFileKind kind, const std::filesystem::path& path,
                                                    const ProgressFn& progress, const CancelFn& cancel) {
  const std::unique_ptr<TAudioReader> reader = OpenReader(kind, path);
  return Extract(*reader, progress, cancel);
}

}  // namespace kaz
