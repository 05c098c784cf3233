/*
 * Feeds a recording through a channel and engine that the caller has set up, moving their shared
 * clock by hand. Scan repeats one cycle for each slot: earlier timers, the slot's arrival time,
 * the store, the engine's pending steps.
 */
#include "app/recording_scanner.h"

#include <algorithm>
#include <stdexcept>

namespace kaz {

namespace {
constexpr std::uint32_t kBlockBytes = 8192;
}

RecordingScanner::RecordingScanner(KaChServer& engine, TChannelBasic& channel, TimelineClock& clock)
    : engine_(engine), channel_(channel), clock_(clock) {}

void RecordingScanner::AddTimer(double seconds, std::function<void()> tick) {
  timers_.push_back({seconds, 0, std::move(tick)});
}

void RecordingScanner::RunTimersBefore(TDateTime time) {
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (next == timers_.end() || next->due >= time) return;
    clock_.Set(next->due);
    // Counting from the old due time keeps the spacing even: between the slots at 0.743 s and
    // 1.115 s a 0.25 s timer runs at 0.75 s and 1.0 s. Moving it before the tick lets the next
    // search see the new time.
    next->due += next->seconds / kSecondsPerDay;
    next->tick();
  }
}

bool RecordingScanner::Scan(TAudioReader& reader, TDateTime start, const std::function<bool(double)>& progress) {
  if (reader.GetBufferSize() != kBlockBytes) throw std::invalid_argument("the scanner reads blocks of 8192 bytes");
  for (auto& timer : timers_) timer.due = start + timer.seconds / kSecondsPerDay;
  clock_.Set(start);
  long long slots = 0;
  for (;;) {
    const std::uint32_t filled = reader.FillBuffer();
    if (filled != kBlockBytes) break;
    const TDateTime arrival = start + static_cast<double>(slots + 1) * kSlotSeconds / kSecondsPerDay;
    RunTimersBefore(arrival);
    clock_.Set(arrival);
    // A live capture would reset a full ring; a recording waits for the engine.
    while (!channel_.Store(reader.GetBuffer(), filled)) {
      if (!engine_.RunPendingSteps()) throw std::logic_error("the engine takes no slots while it is paused");
    }
    ++slots;
    engine_.RunPendingSteps();
    // Cancelling returns at once, without the closing second of timers.
    if (progress && !progress(reader.GetProgress())) return false;
  }
  // Let the timers see the end of the recording, as a live run would.
  RunTimersBefore(clock_.Now() + 1.0 / kSecondsPerDay);
  return true;
}

}  // namespace kaz
