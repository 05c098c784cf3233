#pragma once
// Scanning a recording: the audio of a WAV or MP3 file goes through channel 0
// of the engine as fast as the engine takes it, on the calling thread, in the
// recording's own timeline.
//
// Slot n of the recording (samples n·4096 … n·4096 + 4095 at 11025 Hz) is
// stored at start + (n + 1)·4096/11025 s, the moment a live capture would
// have delivered it; a full ring makes the feeder run the pending steps
// instead of resetting the channel. Timers (the caption timer's 250 ms, the
// song history's 500 ms) run at their times in the same timeline, before the
// slot that arrives after them. So a scan gives the same result on a fast or
// a slow machine, and the times it reports are times in the recording.
#include <functional>
#include <vector>

#include "audio/audio_reader.h"
#include "common/timeline_clock.h"
#include "engine/ch_server.h"
#include "engine/channel_basic.h"

namespace kaz {

class RecordingScanner {
 public:
  static constexpr double kSlotSeconds = 4096.0 / 11025.0;

  // The engine thread must not run (the scanner runs the steps itself); the
  // channel must be switched on with a source that delivers nothing by
  // itself. clock is the clock the channel and the engine use.
  RecordingScanner(KaChServer& engine, TChannelBasic& channel, TimelineClock& clock);

  // Runs tick every `seconds` of the recording's timeline, first at start + seconds.
  void AddTimer(double seconds, std::function<void()> tick);

  // Feeds the reader's 8192-byte blocks (4096 samples of 11025 Hz mono) from
  // `start` on; a last partial block is dropped. progress gets the reader's
  // progress after each block and returns false to cancel. Returns false
  // when cancelled. Reader errors pass on.
  bool Scan(TAudioReader& reader, TDateTime start, const std::function<bool(double)>& progress);

 private:
  struct Timer {
    double seconds;
    TDateTime due;
    std::function<void()> tick;
  };
  // Runs every timer due before `time`, in time order.
  void RunTimersBefore(TDateTime time);

  KaChServer& engine_;
  TChannelBasic& channel_;
  TimelineClock& clock_;
  std::vector<Timer> timers_;
};

}  // namespace kaz
