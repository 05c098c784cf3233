/*
 * Drives live listening from a reader instead of a sound input, with clock_ moved by hand. Run
 * connects the detection watch and the caption timer, switches the channel on and calls Feed. For
 * each block, Feed runs the timers due before it, sets the clock to its arrival, stores it and
 * runs the engine's steps. Timers belong before Run, because Feed sets their first due times once,
 * at its start.
 */
#include "app/recording_scan.h"

#include <QCoreApplication>
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "app/idle_capture_source.h"
#include "app/song_history.h"

namespace kaz {

namespace {
constexpr std::uint32_t kBlockBytes = 8192;
}

// clock_ is declared before live_, so it exists when live_ receives it and is destroyed after it.
RecordingScan::RecordingScan(IActivitySink& activity, IMessageBox& messages, const IFingerprintMemory& memory,
                             const SettingsModel& settings)
    // A recording is fed at 11025 Hz whatever the compatibility setting.
    : live_(LiveListening::Services{activity, clock_, messages, memory, [] { return false; }},
            std::make_unique<IdleCaptureSource>()) {
  live_.RefreshEngineCopies(settings.EngineCopies());
  live_.ConfigureChannel(settings.channelName.toStdString(), 0, DeviceInfo{});
}

RecordingScan::~RecordingScan() = default;

void RecordingScan::AddTimer(double seconds, std::function<void()> tick) {
  // The due time of 0 is a placeholder until Feed knows the start.
  timers_.push_back({seconds, 0, std::move(tick)});
}

void RecordingScan::AttachHistory(LogSettings settings, IEventFire* events,
                                  std::function<void(const HistoryEntry&)> entryWritten) {
  live_.AttachHistory(std::move(settings), events, std::move(entryWritten));
  AddTimer(SongHistory::kTickMilliseconds / 1000.0, [this] { live_.HistoryTick(); });
}

void RecordingScan::RunTimersBefore(DateTime time) {
  for (;;) {
    // Of equal due times min_element returns the first, so such timers run in the order they were
    // added.
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
    // A timer due exactly at `time` waits for the next call.
    if (next == timers_.end() || next->due >= time) return;
    clock_.Set(next->due);
    next->due += next->seconds / kSecondsPerDay;
    next->tick();
  }
}

bool RecordingScan::Feed(AudioReader& reader, DateTime start, const std::function<bool(double)>& progress) {
  if (reader.GetBufferSize() != kBlockBytes) throw std::invalid_argument("the scanner reads blocks of 8192 bytes");
  EngineThread& engine = live_.Host().Server();
  AudioChannel& channel = live_.Host().Channel();
  for (auto& timer : timers_) timer.due = start + timer.seconds / kSecondsPerDay;
  clock_.Set(start);
  long long fed = 0;
  for (;;) {
    const std::uint32_t filled = reader.FillBuffer();
    if (filled != kBlockBytes) break;
    // The first block (fed 0) arrives at start + 0.372 s, after the 0.25 s tick; the second
    // arrives at 0.743 s, after the 0.5 s ticks.
    const DateTime arrival = start + static_cast<double>(fed + 1) * kSlotSeconds / kSecondsPerDay;
    RunTimersBefore(arrival);
    clock_.Set(arrival);
    // A live capture would reset a full ring; a recording waits for the engine.
    while (!channel.Store(reader.GetBuffer(), filled)) {
      // Without a step the ring would stay full and this loop would not end.
      if (!engine.RunPendingSteps()) throw std::logic_error("the engine takes no slots while it is paused");
    }
    ++fed;
    engine.RunPendingSteps();
    if (progress && !progress(reader.GetProgress())) return false;
  }
  // Let the timers see the end of the recording, as a live run would.
  RunTimersBefore(clock_.Now() + 1.0 / kSecondsPerDay);
  return true;
}

bool RecordingScan::Run(AudioReader& reader, DateTime start, const std::function<bool(double)>& progress,
                        std::function<void(const DetectionChange&)> onChange) {
  live_.WatchDetections(std::move(onChange));
  AddTimer(kCaptionSeconds, [this] { live_.CaptionTick(); });
  live_.Host().Channel().SetActive(true);
  bool complete = false;
  try {
    complete = Feed(reader, start, progress);
  } catch (...) {
    // A recording damaged halfway still gets the entries of what was heard.
    live_.Close();
    throw;
  }
  // Closing ends with a last look at the detection.
  live_.Close();
  // Events still posted to this thread are delivered before Run returns.
  QCoreApplication::processEvents();
  return complete;
}

}  // namespace kaz
