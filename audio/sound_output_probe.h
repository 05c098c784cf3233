#pragma once
// SoundOutputProbe: whether this machine can play sound at all, asked
// before speech is set up. Speech plays through the sound server when one
// answers, else straight through a sound card; with neither, setting it up
// only makes the sound libraries print their own complaints on the
// terminal, so a front end checks first and says so once in its own words.
#include <chrono>
#include <filesystem>

namespace kaz {

class SoundOutputProbe {
 public:
  // A sound server answers within `timeout`, or a sound card offers a
  // playback device.
  static bool Available(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

  // Whether `devices` (normally /dev/snd) holds a playback device
  // (pcmC<card>D<device>p).
  static bool HasPlaybackDevice(const std::filesystem::path& devices = "/dev/snd");
};

}  // namespace kaz
