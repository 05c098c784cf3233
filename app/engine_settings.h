#pragma once
// The settings that the engine thread works on.
#include "engine/engine_copies.h"

namespace kaz {

// The engine thread's own copies of the settings it needs during a
// recognition step. The engine never reads the live settings: the window
// thread copies these into the engine thread object under the engine lock
// (after ReadSettings, WriteSettings and the preferences dialog).
//
// The defaults are the engine's (EngineCopies), which are the settings'
// values before anything is stored; SettingsModel takes the same.
struct EngineSettings {
  bool balloon = EngineCopies{}.BalloonTips;              // "Balloon": post balloon tips while in the tray
  bool highIntegrity = EngineCopies{}.HighIntegrity;      // "Highquality": weaker age penalty of older matches
  bool deepSearch = EngineCopies{}.DeepSearch;            // "DeepSearch": look up every key, not every third
  bool keepLongest = EngineCopies{}.KeepLongest;          // "DuplicateKeep" is 1: the longest duplicate stays enabled
  bool speedTolerant = EngineCopies{}.SpeedTolerant;      // "SpeedTolerant": match speed-corrected copies of the input too

  bool operator==(const EngineSettings&) const = default;
};

}  // namespace kaz
