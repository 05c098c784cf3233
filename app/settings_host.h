#pragma once
// What the settings store needs from the rest of the running program.
#include "app/engine_settings.h"

namespace kaz {

// The main window's side of ReadSettings and WriteSettings: the process's
// compatibility mode, the channels, the first-steps tip and the engine thread.
// The main window implements it; tests use a recording fake.
// Thread rule: every call comes from the window thread.
class ISettingsHost {
 public:
  virtual ~ISettingsHost() = default;

  // The process-wide compatibility mode flag (capture at 22050 Hz instead of
  // 11025 Hz), false at program start. Channels read it when they start capturing.
  virtual bool CompatibilityMode() const = 0;

  // Brings the flag to newMode: remembers which channels are on, switches
  // them all off, processes pending window messages, sets the flag, and
  // switches the remembered channels on again so that they capture at the new
  // rate. Called only when newMode differs from CompatibilityMode().
  virtual void RunCompatibilitySwitch(bool newMode) = 0;

  // Starts the timer of the first-steps tip: the fingerprint folder was
  // missing or holds no fingerprint file yet.
  virtual void StartFirstStepsTip() = 0;

  // Copies the values into the engine thread object. Takes the engine lock
  // for the copy; the caller must not hold any lock.
  virtual void RefreshEngineCopies(const EngineSettings& copies) = 0;
};

}  // namespace kaz
