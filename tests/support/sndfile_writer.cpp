/*
 * Writes 16-bit audio and optional tags through libsndfile, collecting failures in ok so that the
 * file is closed before an exception reports them.
 */
#include "support/sndfile_writer.h"

#include <sndfile.h>

#include <stdexcept>

namespace kaz::test_support {

void WriteSndFile(const std::filesystem::path& path, const InterleavedAudio& audio, int format, const FileTags& tags) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(audio.SampleRate);
  info.channels = static_cast<int>(audio.Channels);
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) throw std::runtime_error("WriteSndFile " + path.string() + ": " + sf_strerror(nullptr));
  // Tags go in before the audio: some formats write them with the header.
  bool ok = true;
  // The call stands left of &&, so it runs even after an earlier failure; 0 means success.
  if (!tags.Artist.empty()) ok = sf_set_string(file, SF_STR_ARTIST, tags.Artist.c_str()) == 0 && ok;
  if (!tags.Title.empty()) ok = sf_set_string(file, SF_STR_TITLE, tags.Title.c_str()) == 0 && ok;
  const auto frames = static_cast<sf_count_t>(audio.Frames());
  // Counts frames, not samples: 100 stereo frames consume 200 values.
  ok = sf_writef_short(file, audio.Samples.data(), frames) == frames && ok;
  // Copied before sf_close, which frees the handle.
  const std::string reason = sf_strerror(file);
  ok = sf_close(file) == 0 && ok;
  if (!ok) throw std::runtime_error("WriteSndFile " + path.string() + ": " + reason);
}

}  // namespace kaz::test_support
