#pragma once
// HistoryLog: the song history. It samples each channel's detection record,
// turns every clip that was heard into one history entry (an activity line of
// kind 5 and, with logging on, a line of the log file) and reports the trigger
// moments "Song Detected", "Song Logged in History (Delayed)", "Start of Idle
// Time" and "End of Idle Time".
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/play_time.h"
#include "common/thread_annotations.h"
#include "engine/audio_channel.h"
#include "engine/channel_history.h"
#include "engine/match_verifier.h"
#include "history/channel_log_state.h"
#include "history/event_fire.h"
#include "history/history_entry.h"
#include "history/log_settings.h"

namespace kaz {

// The neighbours of the history. Every reference must outlive the history.
struct HistoryLogServices {
  // Receives the entries (kind 5) and the log file errors (kind 4).
  IActivitySink& activity;
  // "Now" of the steps; the recording's timeline in scan mode.
  const IClock& clock;
  // Receives the trigger moments; null: none are reported.
  IEventFire* events = nullptr;
  // Told of every entry after its activity line was posted and its log line
  // written; may be empty.
  std::function<void(const HistoryEntry&)> entryWritten;
};

// Thread rules: every member runs on the window thread. Step and Flush take
// the channel's engine lock themselves while they read the detection record
// that the engine thread writes (and may clear AnnouncedSerial); the caller
// may already hold it. What they decide to do (activity lines, log lines,
// trigger moments) runs afterwards in the same order, after they let the
// lock go, so that a slow disk or event start never holds up the engine.
// Destroy runs with the engine paused.
class HistoryLog final : public IChannelHistory {
 public:
  // channels: indexed by channel number, not owned, must outlive the history
  // (a null entry is a channel number that is not in use). Every channel
  // starts with all-zero state.
  HistoryLog(std::vector<AudioChannel*> channels, HistoryLogServices services, LogSettings settings = {});
  HistoryLog(const HistoryLog&) = delete;
  HistoryLog& operator=(const HistoryLog&) = delete;

  // The timer tick (every 500 ms): Step for every channel, channel 0 first.
  void StepAll();
  // Looks at channel `channel`'s detection record now. Unknown numbers are
  // ignored.
  void Step(int channel) override;
  // Writes the pending entry of the channel, if any.
  void Flush(int channel) override;
  // Program end: writes the pending entry of every channel that is on. After
  // it, Step and Flush do nothing, so that switching the channels off later
  // does not write the same entries twice.
  void Destroy();

  // How the history tells one play from another. A match implies when the
  // clip started: its DetectedAt less its Position. A play keeps that
  // implied start (its alignment); music that repeats itself can make the
  // match jump to another passage and back, and a clip that is in no
  // collection can be matched at places that wander. So the entry follows
  // one alignment: matches off it neither extend nor split the entry,
  // unless they hold on an alignment of their own for kTakeOverSeconds (the
  // play skipped; the entry then follows them, until a match back on the
  // alignment it followed before shows that they were a jump too).
  //
  // True when `heard` is the clip of `playing` and its implied start lies
  // after `lastHeard`, the latest moment at which that clip was heard: a
  // play that starts after the earlier one was last heard is a new play. A
  // jump back inside one play implies a start before that moment.
  static bool StartsAgain(const DetectionRecord& heard, const DetectionRecord& playing, DateTime lastHeard);
  // Two matches lie on one alignment when their implied starts differ by
  // at most this plus kSpeedRange of the time between them.
  static constexpr double kAlignmentToleranceSeconds = 1.0;
  // Clips played a little off their speed (up to about 3.5 %, see
  // SpeedCopySet) drift by that share of the time heard.
  static constexpr double kSpeedRange = 0.035;
  // The audio one match covers: an entry claims at most the time from its
  // first to its last match plus this.
  static constexpr double kWindowSeconds = KeysToSeconds(MatchVerifier::kWindowKeys);
  // Matches of another alignment take the entry over once they have held
  // for as long as one match hears, without a match on the entry's own
  // alignment between: long enough that a clip matched at wandering places
  // seldom holds still so long, short enough that the few seconds a skip
  // leaves before the clip ends still count.
  static constexpr double kTakeOverSeconds = kWindowSeconds;

  // Writes the entry of a clip first matched as `first` and last as `last`,
  // unless the two positions lie not more than about a second apart. Its
  // duration is end less begin, but never more than the time from `first`
  // to `last` plus kWindowSeconds.
  void WriteEntry(const DetectionRecord& first, const DetectionRecord& last, const std::string& displayName);
  // With logging on, appends `line` and CR LF to the log file; the file is
  // created when missing and never truncated. A file that cannot be opened or
  // written (a full disk) is reported as an activity line of kind 4 and the
  // line is lost; the history goes on.
  void AppendLogLine(const std::string& line);

  void SetSettings(LogSettings settings) { settings_ = std::move(settings); }

 private:
  // Work decided under the engine lock and done after it, in order.
  using Deferred = std::vector<std::function<void()>>;
  void StepLocked(std::size_t n, AudioChannel& channel, Deferred& later) REQUIRES(channel.EngineLock());
  void FlushLocked(std::size_t n, const AudioChannel& channel, Deferred& later);
  // Takes a record of the pending clip into the pending entry.
  static void Follow(ChannelLogState& d, const DetectionRecord& heard);
  void DeferEntry(Deferred& later, const DetectionRecord& first, const DetectionRecord& last, const std::string& displayName);
  void DeferFire(Deferred& later, int trigger, PlaceholderList placeholders);
  void Fire(int trigger, const PlaceholderList& placeholders);
  void ReportLogFileError(int errorCode);

  std::vector<AudioChannel*> channels_;
  std::vector<ChannelLogState> data_;
  HistoryLogServices services_;
  LogSettings settings_;
  bool destroyed_ = false;
};

}  // namespace kaz
