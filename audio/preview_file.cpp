/*
 * Encodes the samples with libsndfile into a randomly suffixed sibling of the target, then renames
 * it, so a failed write leaves an existing target as it was.
 */
#include "audio/preview_file.h"

#include <sndfile.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

namespace kaz {

void WritePreviewFile(const std::filesystem::path& file, std::span<const std::int16_t> samples) {
  // ".tmp", eight hex digits and the terminator take 13 of the 16 bytes.
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(std::random_device{}()));
  std::filesystem::path temp = file;
  temp += suffix;
  auto failed = [&](const std::string& reason) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return std::runtime_error("Cannot create file \"" + file.string() + "\". " + reason);
  };
  SF_INFO info{};
  info.samplerate = 11025;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open(temp.c_str(), SFM_WRITE, &info);
  if (sound == nullptr) throw failed(sf_strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(samples.size());
  const bool written = sf_write_short(sound, samples.data(), frames) == frames;
  // Copied now because sf_close frees the handle the text is asked from.
  const std::string error = written ? "" : sf_strerror(sound);
  // The close comes first in the condition, so the handle is released even after a short write.
  if (sf_close(sound) != 0 || !written) throw failed(written ? "The file could not be closed." : error);
  std::error_code renameError;
  std::filesystem::rename(temp, file, renameError);
  if (renameError) throw failed(renameError.message());
}

}  // namespace kaz
