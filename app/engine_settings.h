#pragma once
// The settings that the engine thread works on.

namespace kaz {

// The engine thread's own copies of the settings it needs during a
// recognition step. The engine never reads the live settings: the window
// thread copies these into the engine thread object under the engine lock
// (after ReadSettings, WriteSettings and the preferences dialog).
struct EngineSettings {
  bool balloon = false;        // "Balloon": post balloon tips while in the tray
  bool highIntegrity = false;  // "Highquality": weaker age penalty of older matches
  bool deepSearch = false;     // "DeepSearch": look up every key, not every third
  bool keepLongest = false;    // "DuplicateKeep" is 1: the longest duplicate stays enabled
  bool speedTolerant = false;  // "SpeedTolerant": match speed-corrected copies of the input too

  bool operator==(const EngineSettings&) const = default;
};

}  // namespace kaz
