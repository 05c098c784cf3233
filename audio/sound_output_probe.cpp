/*
 * Tries a sound server connection first and, when that raises, looks for playback device names in
 * a directory; a directory that cannot be listed counts as having none.
 */
#include "audio/sound_output_probe.h"

#include <exception>
#include <string>
#include <system_error>

#include "audio/pulse_connection.h"

namespace kaz {

bool SoundOutputProbe::Available(std::chrono::milliseconds timeout) {
  try {
    const PulseConnection connection("KaZiderOD sound output check", timeout);
    return true;
  } catch (const std::exception&) {
    return HasPlaybackDevice();
  }
}

bool SoundOutputProbe::HasPlaybackDevice(const std::filesystem::path& devices) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The last letter decides: pcmC0D0p counts, the capture device pcmC0D0c does not.
    if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p') return true;
  }
  return false;
}

}  // namespace kaz
