#pragma once
// Writing test audio through libsndfile: FLAC, Ogg Vorbis, Opus and the WAV
// layouts beyond 8/16-bit PCM, as real encoders leave them.
#include <filesystem>
#include <string>

#include "support/test_signal.h"

namespace kaz::test_support {

struct FileTags {
  std::string Artist;  // not written when empty
  std::string Title;   // not written when empty
};

// Writes `audio` (16-bit samples, any number of channels) to path in the
// libsndfile format word `format` (for example SF_FORMAT_FLAC |
// SF_FORMAT_PCM_16, or SF_FORMAT_OGG | SF_FORMAT_OPUS), with the tags given.
// Raises std::runtime_error with the library's reason on failure.
void WriteSndFile(const std::filesystem::path& path, const InterleavedAudio& audio, int format, const FileTags& tags = {});

}  // namespace kaz::test_support
