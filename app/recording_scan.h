#pragma once
// RecordingScan: one scan of a recording, wired as the program wires live
// listening (the same LiveListening: engine host, action queue, song
// history, detection watch), with the recording's audio fed into channel 0
// as fast as the engine takes it, on the calling thread, in the recording's
// own timeline.
//
// Slot n of the recording (samples n·4096 … n·4096 + 4095 at 11025 Hz) is
// stored at start + (n + 1)·4096/11025 s, the moment a live capture would
// have delivered it; a full ring makes the feeder run the pending steps
// instead of resetting the channel. Timers (the caption timer's 250 ms, the
// song history's 500 ms, any added) run at their times in the same
// timeline, before the slot that arrives after them. So a scan gives the
// same result on a fast or a slow machine, and the times it reports are
// times in the recording.
//
// Thread rule: the calling thread only; the engine thread never runs (the
// scan runs the steps itself).
#include <functional>
#include <vector>

#include "app/detection_watcher.h"
#include "app/engine_action_queue.h"
#include "app/engine_host.h"
#include "app/live_listening.h"
#include "app/settings_model.h"
#include "audio/audio_reader.h"
#include "common/timeline_clock.h"

namespace kaz {

class RecordingScan {
 public:
  static constexpr double kCaptionSeconds = 0.25;
  static constexpr double kSlotSeconds = 4096.0 / 11025.0;

  // All references must outlive the scan. settings supplies the engine's
  // copies and the channel's name.
  RecordingScan(IActivitySink& activity, IMessageBox& messages, const IFingerprintMemory& memory,
                const SettingsModel& settings);
  ~RecordingScan();

  // Runs tick every `seconds` of the recording's timeline, first at start + seconds.
  void AddTimer(double seconds, std::function<void()> tick);

  // Attaches a song history that writes the entries of the scan with the
  // recording's times, before Run. Its trigger moments go to events (null:
  // none); entryWritten (may be empty) is told of every entry.
  void AttachHistory(LogSettings settings, IEventFire* events,
                     std::function<void(const HistoryEntry&)> entryWritten = {});

  // Feeds the reader's 8192-byte blocks (4096 samples of 11025 Hz mono) from
  // `start` on; a last partial block is dropped. Every change of the
  // detection goes to onChange. progress gets the reader's progress after
  // each block and returns false to cancel. Returns false when cancelled.
  // Reader errors pass on. The channel is switched off at the end in live
  // listening's close order (the engine paused, the history's close step,
  // the channel off), also when the reader fails.
  bool Run(AudioReader& reader, DateTime start, const std::function<bool(double)>& progress,
           std::function<void(const DetectionChange&)> onChange);

  EngineHost& Host() { return live_.Host(); }
  // The engine's requests to the window (announcements among them).
  EngineActionQueue& Actions() { return live_.Actions(); }
  const TimelineClock& Clock() const { return clock_; }

 private:
  struct Timer {
    double seconds;
    DateTime due;
    std::function<void()> tick;
  };
  // Feeds the recording; see Run.
  bool Feed(AudioReader& reader, DateTime start, const std::function<bool(double)>& progress);
  // Runs every timer due before `time`, in time order.
  void RunTimersBefore(DateTime time);

  TimelineClock clock_;
  LiveListening live_;
  std::vector<Timer> timers_;
};

}  // namespace kaz
