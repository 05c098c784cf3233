// SndfileReader over arbitrary bytes held in memory, reached by libsndfile
// through its virtual I/O. The first byte picks what the name promised
// (WAV, FLAC, Ogg, Opus); the rest is the file. WAV bytes go through
// OpenWavReader, so the choice between the two WAV readers is fuzzed too.
// The readers' own exceptions are their normal answer to bad files;
// crashes, undefined behaviour, leaks and endless loops are bugs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "audio/audio_errors.h"
#include "audio/memory_byte_source.h"
#include "audio/sndfile_reader.h"
#include "audio/wav_route.h"

namespace {

constexpr kaz::SndfileKind kKinds[] = {kaz::SndfileKind::Wav, kaz::SndfileKind::Flac, kaz::SndfileKind::Ogg,
                                        kaz::SndfileKind::Opus};

std::unique_ptr<kaz::AudioReader> Open(kaz::SndfileKind kind, std::span<const std::uint8_t> file) {
  auto source = std::make_unique<kaz::MemoryByteSource>(file);
  if (kind == kaz::SndfileKind::Wav) return kaz::OpenWavReader(std::move(source), 8192);
  return std::make_unique<kaz::SndfileReader>(std::move(source), 8192, kind);
}

}  // namespace

// libsndfile 1.2.0 does not free the Vorbis stream description of an Ogg
// file it gives up on after the first header (vorbis_info_init without its
// clear). That leak lies in the library, not in the reader; nothing else is
// excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const kaz::SndfileKind kind = kKinds[data[0] % 4];
  try {
    const std::unique_ptr<kaz::AudioReader> reader = Open(kind, std::span<const std::uint8_t>(data + 1, size - 1));
    // Compressed formats may hold far more audio than bytes (a few bytes of
    // FLAC can state a long run of silence), so the bound is on calls per
    // output, not per input byte: each call must deliver a full block or end.
    for (std::size_t calls = 0;; ++calls) {
      // Some 30 minutes of analysis audio; no input this small holds more.
      if (calls > 5000) break;
      const std::uint32_t n = reader->FillBuffer();
      const float progress = reader->GetProgress();
      if (n > reader->GetBufferSize() || progress < 0.0f || progress > 1.0f) std::abort();
      if (n < reader->GetBufferSize()) {
        if (reader->FillBuffer() != 0) std::abort();  // the end stays the end
        break;
      }
    }
  } catch (const kaz::OpenWavError&) {
  } catch (const kaz::OpenAudioFileError&) {
  } catch (const kaz::StreamReadError&) {
  }
  return 0;
}
