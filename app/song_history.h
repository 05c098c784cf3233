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
#include "history/log_settings.h"
#include "history/log_system.h"

namespace kaz {

//
// A log file that fails while being written (a full disk) is reported as an
// error line wherever the history runs: at the tick, and when a channel is
// switched, which therefore always completes.
class SongHistory final : public IChannelHistory {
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
  ~SongHistory() override;
  SongHistory(const SongHistory&) = delete;
  SongHistory& operator=(const SongHistory&) = delete;

  // The timer tick. A log file that fails while being written is reported as
  // an error line; the history goes on at the next tick.
  void Tick();
  // What the channels call when they are switched.
  void Step(int channel) override;
  void Flush(int channel) override;
  // The program's close step, after the timer stopped and before the engine
  // thread ends: with the engine paused, writes the pending entry of every
  // channel that is on. Afterwards the history writes nothing more, so the
  // channels may be switched off without double entries.
  void Close();

  void SetSettings(LogSettings settings);
  TLogSystem& Log() { return log_; }

 private:
  // Runs one piece of the history's work, reporting a failed log write.
  template <typename Work>
  void Reporting(Work&& work);

  EngineHost& host_;
  IActivitySink& activity_;
  TLogSystem log_;
};

}  // namespace kaz
