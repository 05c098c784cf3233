#pragma once
// FileExtractor: decodes one audio file and turns it into the keys of a new
// fingerprint.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "audio/audio_reader.h"
#include "create/audio_file_kind.h"
#include "fingerprint/key_generator.h"
#include "store/fingerprint_data.h"

namespace kaz {

// Makes the reader for an audio file (tests put fake readers in its place).
// Raises what a reader's constructor raises.
using ReaderFactory =
    std::function<std::unique_ptr<AudioReader>(AudioFileKind kind, const std::filesystem::path& path)>;

// The audio is read in blocks of 4096 samples (16-bit mono, 11025 Hz) and
// keyed with the file framing of StreamKeyer: B complete blocks give
// 32·(B − 2) keys, the first frame starting at sample 4224; a last partial
// block is dropped. Each file starts from a cleared ring and a reset
// generator, so its keys never depend on the files before it, and any
// extractor gives the same keys for the same file.
//
// Thread rules: an extractor owns its key generator and is used by one
// thread at a time; run one extractor per thread to decode files in
// parallel. The callbacks run on the calling thread.
class FileExtractor {
 public:
  // One block of 4096 samples.
  static constexpr std::uint32_t kReaderBufferBytes = 8192;

  struct ExtractionResult {
    // The keys in an unnamed fingerprint in block storage (header zero but
    // for the key count), ready to be named and written; nullptr when
    // cancelled.
    std::shared_ptr<FingerprintData> fingerprint;
    // Complete blocks taken from the reader.
    std::uint64_t blocks = 0;
    bool cancelled = false;
  };
  // Called after every block with the reader's GetProgress (0..1).
  using ProgressFn = std::function<void(float)>;
  // Asked after every block; true ends the extraction as cancelled.
  using CancelFn = std::function<bool()>;

  FileExtractor() = default;
  FileExtractor(const FileExtractor&) = delete;
  FileExtractor& operator=(const FileExtractor&) = delete;

  // The reader for `path` with blocks of kReaderBufferBytes: Mp3Reader for
  // Mp3; for Wav the reader that OpenWavReader picks (WavReader for 8/16-bit
  // PCM of one or two channels, SndfileReader for wider layouts); a
  // SndfileReader for Flac, Ogg and Opus. Raises what the reader's
  // constructor raises (OpenWavError, OpenMp3Error, OpenAudioFileError, FileOpenError,
  // StreamReadError ...).
  static std::unique_ptr<AudioReader> OpenReader(AudioFileKind kind, const std::filesystem::path& path);

  // Reads `reader` to its end (or until cancelled) and keys every complete
  // block. A failure of the reader or of storing the keys is raised as
  // DecodeError with the cause's message and the number of blocks read.
  // Precondition: reader.GetBufferSize() == kReaderBufferBytes (raises
  // std::invalid_argument). Empty callbacks are allowed.
  ExtractionResult Extract(AudioReader& reader, const ProgressFn& progress = {}, const CancelFn& cancel = {});

  // OpenReader, then Extract; the reader's own errors pass unchanged.
  ExtractionResult ExtractFile(AudioFileKind kind, const std::filesystem::path& path, const ProgressFn& progress = {},
                      const CancelFn& cancel = {});

 private:
  KeyGenerator generator_;
  std::vector<std::uint32_t> blockKeys_;  // the keys of one block, reused
};

}  // namespace kaz
