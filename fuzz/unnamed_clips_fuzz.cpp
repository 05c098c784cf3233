// Reads arbitrary bytes as the list of unnamed clips. Bad input must end in
// UnnamedClipsError; a list that reads must come back the same when written
// and read again, and name no file outside its folder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "discover/unnamed_clips.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<kaz::UnnamedClip> clips;
  try {
    clips = kaz::UnnamedClips::Decode(text);
  } catch (const kaz::UnnamedClipsError&) {
    return 0;
  }
  for (const kaz::UnnamedClip& clip : clips) {
    if (clip.stem.find('/') != std::string::npos || clip.stem == ".." || clip.id < 1) std::abort();
  }
  const std::string written = kaz::UnnamedClips::Encode(clips);
  const std::vector<kaz::UnnamedClip> again = kaz::UnnamedClips::Decode(written);
  if (again.size() != clips.size()) std::abort();
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (again[i].id != clips[i].id || again[i].heard != clips[i].heard || again[i].stem != clips[i].stem ||
        again[i].name != clips[i].name) {
      std::abort();
    }
  }
  return 0;
}
