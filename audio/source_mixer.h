#pragma once
// ISourceMixer: the mixer controls of one sound input — the volume of each
// of its channels, its mute switch and the choice of its input port — as the
// mixer dialog reads and writes them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/mixer_values.h"
#include "audio/pulse_error.h"

namespace kaz {

// One selectable input of a source (a sound card's "Microphone", "Line In").
struct SourcePort {
  std::string Name;         // the server's name, used to select it
  std::string Description;  // what the user sees (UTF-8)
};

// Everything the mixer dialog shows of one source.
struct SourceMixerState {
  std::string Description;                // the source's name for the user (UTF-8)
  std::vector<std::string> ChannelNames;  // one per channel, in channel order
  std::vector<std::int64_t> Volumes;      // one per channel, in VolumeScale's units
  // The volume's range and slider positions (see FaderPosition); a value may
  // lie above the maximum when the volume was raised beyond 100 % elsewhere.
  FaderScale VolumeScale;
  bool Muted = false;
  std::vector<SourcePort> Ports;  // empty when the source has none
  std::string ActivePort;          // the Name of the selected port; empty without ports
};

// Raised by a write that the mixer refused (as opposed to one that could not
// be made at all).
class MixerRefusedError : public PulseError {
 public:
  using PulseError::PulseError;
};

// Failures: every operation raises PulseError (a refused write MixerRefusedError)
// with a text for the user.
class ISourceMixer {
 public:
  // Hears that the source's controls have changed (by this program or by
  // any other). Called on a thread of the mixer's own; see the
  // implementation for the rules.
  using ChangeHandler = std::function<void()>;

  virtual ~ISourceMixer() = default;

  // The source's current controls.
  virtual SourceMixerState Read() = 0;
  // One volume per channel (as many as Read reports channels).
  virtual void SetVolumes(const std::vector<std::int64_t>& volumes) = 0;
  virtual void SetMute(bool muted) = 0;
  // Selects the port with that Name.
  virtual void SetActivePort(const std::string& port) = 0;
  // Replaces the change handler; an empty one ends the reports.
  virtual void SetOnChange(ChangeHandler handler) = 0;
};

}  // namespace kaz
