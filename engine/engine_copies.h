#pragma once
// The engine's copies of the settings and of the window's state. The window
// thread writes the settings part under the engine lock; the engine thread
// samples the window state itself; the recognition step reads them under the
// engine lock.
//
// The settings part's defaults are the program's defaults of those settings
// (the values before anything is stored); EngineSettings and SettingsModel
// take theirs from here.
namespace kaz {

struct EngineCopies {
  bool BalloonTips = true;    // "Balloon"
  bool WindowVisible = true;  // the main window was visible when last sampled
  bool TrayVisible = false;   // the tray icon was visible when last sampled
  bool HighIntegrity = false; // "Highquality"
  bool DeepSearch = true;     // "DeepSearch"
  bool KeepLongest = true;    // "DuplicateKeep" = 1
  bool SpeedTolerant = false; // "SpeedTolerant"
};

}  // namespace kaz
