#pragma once
// Making MP3 files for tests with the real encoder, the lame program
// (Debian package lame, installed by scripts/install-deps.sh).
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_signal.h"

namespace kaz::test_support {

struct LameOptions {
  enum class TagMode {
    None,        // no ID3 tag at all
    Id3v1,       // only a 128-byte ID3v1 tag at the end (--id3v1-only)
    Id3v2,       // only an ID3v2 tag at the start (--id3v2-only)
    Id3v1AndV2,  // both (--add-id3v2)
  };
  int BitrateKbps = 128;
  TagMode Tags = TagMode::None;
  std::string Title = "Test Title";    // used when Tags is not None
  std::string Artist = "Test Artist";  // used when Tags is not None
  std::vector<std::string> ExtraArgs;  // passed before the file names, e.g. {"-m", "m"}
};

// Runs lame on a WAV file. Raises std::runtime_error when lame cannot be
// started (not installed) or fails: a test that needs it then fails.
void EncodeMp3WithLame(const std::filesystem::path& wav, const std::filesystem::path& mp3,
                       const LameOptions& options = {});

// Writes audio as a 16-bit WAV file wavPath and encodes it to mp3Path.
void MakeMp3(const InterleavedAudio& audio, const std::filesystem::path& wavPath, const std::filesystem::path& mp3Path,
             const LameOptions& options = {});

}  // namespace kaz::test_support
