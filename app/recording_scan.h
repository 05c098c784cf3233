#pragma once
// One scan of a recording, wired as the program wires live listening: an
// engine with channel 0 fed by the RecordingScanner, its actions on the Qt
// event queue, the caption timer's watch of the detection every 250 ms and,
// when attached, the song history's tick every 500 ms of the recording's
// timeline.
#include <functional>
#include <memory>

#include "app/detection_watcher.h"
#include "app/engine_action_queue.h"
#include "app/engine_host.h"
#include "app/recording_scanner.h"
#include "app/settings_model.h"
#include "app/song_history.h"
#include "app/window_state_flags.h"
#include "common/timeline_clock.h"

namespace kaz {

class RecordingScan {
 public:
  static constexpr double kCaptionSeconds = 0.25;

  // All references must outlive the scan. settings supplies the engine's
  // copies and the channel's name.
  RecordingScan(IActivitySink& activity, IMessageBox& messages, const IFingerprintMemory& memory,
                const SettingsModel& settings);
  ~RecordingScan();

  // Runs a timer in the recording's timeline (for example the song history's).
  void AddTimer(double seconds, std::function<void()> tick) { scanner_.AddTimer(seconds, std::move(tick)); }

  // Attaches a song history that writes the entries of the scan with the
  // recording's times, before Run. Its trigger moments go to events (null:
  // none); entryWritten (may be empty) is told of every entry.
  SongHistory& AttachHistory(LogSettings settings, IEventFire* events,
                             std::function<void(const HistoryEntry&)> entryWritten = {});

  // Scans the reader's audio as recorded from `start`; every change of the
  // detection goes to onChange. progress as for RecordingScanner::Scan.
  // Returns false when cancelled. The channel is switched off at the end
  // (the close order: the engine paused, the history's close step, the
  // channel off).
  bool Run(TAudioReader& reader, TDateTime start, const std::function<bool(double)>& progress,
           std::function<void(const DetectionChange&)> onChange);

  EngineHost& Host() { return host_; }
  // The engine's requests to the window (announcements among them).
  EngineActionQueue& Actions() { return actions_; }
  const TimelineClock& Clock() const { return clock_; }

 private:
  // The close order at the end of a scan.
  void Finish();

  IActivitySink& activity_;
  TimelineClock clock_;
  WindowStateFlags window_;
  EngineActionQueue actions_;
  EngineHost host_;
  RecordingScanner scanner_;
  std::function<void(const DetectionChange&)> onChange_;
  DetectionWatcher watcher_;
  std::unique_ptr<SongHistory> history_;
};

}  // namespace kaz
