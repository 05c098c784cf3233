#pragma once
// SongHistory: the song history attached to a running engine. It builds the
// history for the engine's channels, hooks it into channel switching, and
// gives the window the two things it does with it: the 500 ms tick and the
// close step.
//
// Thread rules: window thread only (the thread that owns the engine host).
#include <functional>

#include "app/engine_host.h"
#include "common/activity_sink.h"
#include "common/clock.h"
#include "history/event_fire.h"
#include "history/history_entry.h"
#include "history/history_log.h"
#include "history/log_settings.h"

namespace kaz {

class SongHistory {
 public:
  static constexpr int kTickMilliseconds = 500;

  struct Services {
    IActivitySink& activity;
    // "Now" of the history: the system clock live, the recording's timeline
    // when scanning.
    const IClock& clock;
    // The trigger moments go here; null: no events.
    IEventFire* events = nullptr;
    // Told of every entry written; may be empty.
    std::function<void(const HistoryEntry&)> entryWritten;
  };

  // Attaches to the host's channels; they must be switched off, so that the
  // history sees every switch. The host must outlive the history.
  SongHistory(EngineHost& host, Services services, LogSettings settings);
  // Detaches from the channels (without writing anything: Close does that).
  ~SongHistory();
  SongHistory(const SongHistory&) = delete;
  SongHistory& operator=(const SongHistory&) = delete;

  // The user changed the history's settings.
  void SetSettings(LogSettings settings) { log_.SetSettings(std::move(settings)); }
  // The timer tick.
  void Tick() { log_.StepAll(); }
  // The program's close step, after the timer stopped and before the engine
  // thread ends: with the engine paused, writes the pending entry of every
  // channel that is on. Afterwards the history writes nothing more, so the
  // channels may be switched off without double entries.
  void Close();

 private:
  EngineHost& host_;
  HistoryLog log_;
};

}  // namespace kaz
