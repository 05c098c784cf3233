#include "history/history_log.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "common/mutex_lock.h"
#include "common/play_time.h"
#include "common/report_file_error.h"
#include "common/text_file.h"
#include "history/history_format.h"
#include "history/replace.h"

namespace kaz {
namespace {

// Rounds to the nearest whole number, halves to the even neighbour.
double RoundEven(double value) { return std::nearbyint(value); }

// The moment, in seconds of the day count, at which the match implies that
// the clip began to play.
double ImpliedStart(const DetectionRecord& record) {
  return record.DetectedAt * kSecondsPerDay - static_cast<double>(record.Position);
}

// Seconds from the moment `from` was heard to the moment `to` was.
double HeardSeconds(const DetectionRecord& from, const DetectionRecord& to) {
  return (to.DetectedAt - from.DetectedAt) * kSecondsPerDay;
}

bool SameAlignment(const DetectionRecord& a, const DetectionRecord& b) {
  return std::fabs(ImpliedStart(a) - ImpliedStart(b)) <=
         HistoryLog::kAlignmentToleranceSeconds + HistoryLog::kSpeedRange * std::fabs(HeardSeconds(a, b));
}

// On the alignment of a run that began with `anchor` and was last heard as
// `latest`: near the latest match, so that a jump shows however long the run
// has held, and near the first, so that the run cannot wander off a little
// at a time.
bool OnRun(const DetectionRecord& heard, const DetectionRecord& anchor, const DetectionRecord& latest) {
  return SameAlignment(heard, latest) && SameAlignment(heard, anchor);
}

// The rule by which WriteEntry leaves out detections that span too little.
bool TooShortForAnEntry(const DetectionRecord& first, const DetectionRecord& last) {
  return RoundEven(std::fabs(static_cast<double>(last.Position) - static_cast<double>(first.Position))) <= 1.0;
}

}  // namespace

HistoryLog::HistoryLog(std::vector<AudioChannel*> channels, HistoryLogServices services, LogSettings settings)
    : channels_(std::move(channels)),
      data_(channels_.size()),
      services_(std::move(services)),
      settings_(std::move(settings)) {}

void HistoryLog::StepAll() {
  for (std::size_t n = 0; n < channels_.size(); ++n) Step(static_cast<int>(n));
}

void HistoryLog::Step(int channel) {
  if (destroyed_ || channel < 0 || static_cast<std::size_t>(channel) >= channels_.size()) return;
  AudioChannel* c = channels_[static_cast<std::size_t>(channel)];
  if (c == nullptr) return;
  Deferred later;
  {
    MutexLock lock(c->EngineLock());
    StepLocked(static_cast<std::size_t>(channel), *c, later);
  }
  for (const auto& work : later) work();
}

void HistoryLog::Flush(int channel) {
  if (destroyed_ || channel < 0 || static_cast<std::size_t>(channel) >= channels_.size()) return;
  const AudioChannel* c = channels_[static_cast<std::size_t>(channel)];
  if (c == nullptr) return;
  Deferred later;
  FlushLocked(static_cast<std::size_t>(channel), *c, later);
  for (const auto& work : later) work();
}

void HistoryLog::DeferEntry(Deferred& later, const DetectionRecord& first, const DetectionRecord& last,
                            const std::string& displayName) {
  later.emplace_back([this, first, last, displayName] { WriteEntry(first, last, displayName); });
}

void HistoryLog::DeferFire(Deferred& later, int trigger, PlaceholderList placeholders) {
  later.emplace_back([this, trigger, placeholders = std::move(placeholders)] { Fire(trigger, placeholders); });
}

void HistoryLog::StepLocked(std::size_t n, AudioChannel& channel, Deferred& later) {
  ChannelLogState& d = data_[n];
  const std::string name = channel.DisplayName();

  const bool active = channel.Active();
  if (active != d.WasActive) {
    if (active) {
      d.IdleSince = 0;
      d.ResetPending();
    } else {
      FlushLocked(n, channel, later);
    }
  }
  d.WasActive = active;
  if (!active) return;

  const DateTime now = services_.clock.Now();
  d.Current = channel.Recognition().Detection;

  // The pending clip started again after it was last heard is a new play.
  // The record may show the same clip throughout, since the engine keeps its
  // last match across a short gap.
  const bool startsAgain = StartsAgain(d.Current, d.First, d.HeardUntil);
  if (!d.Current.SameClip(d.Previous) || startsAgain) {
    if (d.Current.IsNone()) {
      d.IdleSince = now;
    } else {
      d.IdleSince = 0;
      if (!d.First.SameClip(d.Current) || startsAgain) {
        if (!d.First.IsNone()) {
          DeferEntry(later, d.First, d.Last, name);
        } else {
          DeferFire(later, kTriggerIdleEnd,
                    {{"%date", HistoryDateText(now)}, {"%time", HistoryTimeText(now)}, {"%channel", name}});
        }
        d.StartPending(d.Current);
        DeferFire(later, kTriggerSongDetected,
                  {{"%title", d.Current.Title},
                   {"%position", PlayTimeText(d.Current.Position)},
                   {"%date", HistoryDateText(d.Current.DetectedAt)},
                   {"%time", HistoryTimeText(d.Current.DetectedAt)},
                   {"%channel", name}});
      }
    }
  }

  // Strictly more than the timeout: a silence of exactly the timeout does not
  // end the clip yet.
  // Compared in whole milliseconds, so that a silence of exactly the timeout
  // does not tip either way on the rounding of day fractions.
  const long long idleMs = d.IdleSince != 0 ? std::llround((now - d.IdleSince) * kSecondsPerDay * 1000.0) : 0;
  if (d.IdleSince != 0 && idleMs > static_cast<long long>(settings_.idleTimeout) * 1000) {
    d.IdleSince = 0;
    // The same clip heard after the idle time is announced again.
    channel.Recognition().AnnouncedSerial = kNoClipSerial;
    if (!d.First.IsNone()) DeferEntry(later, d.First, d.Last, name);
    d.ResetPending();
    DeferFire(later, kTriggerIdleStart,
              {{"%date", HistoryDateText(now)}, {"%time", HistoryTimeText(now)}, {"%channel", name}});
  }

  if (!d.Current.IsNone() && d.Current.SameClip(d.First)) Follow(d, d.Current);
  d.Previous = d.Current;
}

bool HistoryLog::StartsAgain(const DetectionRecord& heard, const DetectionRecord& playing, DateTime lastHeard) {
  return !heard.IsNone() && heard.SameClip(playing) && ImpliedStart(heard) > lastHeard * kSecondsPerDay;
}

void HistoryLog::Follow(ChannelLogState& d, const DetectionRecord& heard) {
  d.HeardUntil = std::max(d.HeardUntil, heard.DetectedAt);
  if (OnRun(heard, d.Anchor, d.Last)) {
    // On the entry's alignment: whatever lay off it was a passing jump.
    d.Last = heard;
    d.Jump.Reset();
    return;
  }
  if (!d.Before.IsNone() && OnRun(heard, d.Before.first, d.Before.last)) {
    // Back where the play was before the last take-over: that run was a
    // jump too, and the entry's end goes back to the alignment that holds.
    d.Anchor = d.Before.first;
    d.Last = heard;
    d.Before.Reset();
    d.Jump.Reset();
    return;
  }
  if (!d.Jump.IsNone() && OnRun(heard, d.Jump.first, d.Jump.last)) {
    d.Jump.last = heard;
  } else {
    d.Jump.Start(heard);
  }
  if (HeardSeconds(d.Jump.first, d.Jump.last) < kTakeOverSeconds) return;
  // The other alignment held: the play skipped, and the entry ends where it
  // goes on. Matches on the entry's alignment that span too little to make
  // an entry were a passage that only resembled the clip's real place: the
  // entry then begins where the play really is, with nothing to go back to.
  if (TooShortForAnEntry(d.First, d.Last)) {
    d.First = d.Jump.first;
    d.Before.Reset();
  } else {
    d.Before = MatchRun{d.Anchor, d.Last};
  }
  d.Anchor = d.Jump.first;
  d.Last = d.Jump.last;
  d.Jump.Reset();
}

void HistoryLog::FlushLocked(std::size_t n, const AudioChannel& channel, Deferred& later) {
  ChannelLogState& d = data_[n];
  if (d.First.IsNone()) return;
  DeferEntry(later, d.First, d.Last, channel.DisplayName());
  d.ResetPending();
}

void HistoryLog::Destroy() {
  if (destroyed_) return;
  for (std::size_t n = 0; n < channels_.size(); ++n) {
    ChannelLogState& d = data_[n];
    if (channels_[n] == nullptr || !d.WasActive || d.First.Title.empty()) continue;
    WriteEntry(d.First, d.Last, channels_[n]->DisplayName());
    d.ResetPending();
  }
  destroyed_ = true;
}

void HistoryLog::WriteEntry(const DetectionRecord& first, const DetectionRecord& last, const std::string& displayName) {
  // A blank or none record never names a clip.
  if (first.IsNone() || first.Serial == 0) return;
  // Detections spanning less than about a second and a half are too short to
  // be trusted as a played clip.
  if (TooShortForAnEntry(first, last)) return;

  // The first match comes a little after the clip began, the last a little
  // before the audio that matched ended.
  const double begin = std::max(0.0, RoundEven(static_cast<double>(first.Position) - 1.5));
  const double end = std::max(0.0, RoundEven(static_cast<double>(last.Position) + 0.3));
  // A play that skipped ahead was heard for less than its positions span.
  // On a steady play the positions advance as the time heard, and end less
  // begin exceeds that by at most 1.8 s and the rounding of both ends
  // (2.8 s in all), less than one window: the bound leaves it as it was.
  const double heard = std::floor(HeardSeconds(first, last) + kWindowSeconds);
  const double duration = std::min(end - begin, heard);

  const PlaceholderList list = {
      {"%title", first.Title},
      {"%begin", PlayTimeText(begin)},
      {"%end", PlayTimeText(end)},
      {"%duration", PlayTimeText(duration)},
      {"%date", HistoryDateText(first.DetectedAt)},
      {"%time", HistoryTimeText(first.DetectedAt)},
      {"%channel", displayName},
  };
  services_.activity.PostActivity(Replace("%title [%begin - %end] (%duration)", list), ActivityKind::HistoryEntry,
                                  first.DetectedAt);
  AppendLogLine(Replace(settings_.logFormat, list));
  if (services_.entryWritten) {
    services_.entryWritten(HistoryEntry{first.Title, displayName, first.DetectedAt, begin, end, duration});
  }
  Fire(kTriggerSongLogged, list);
}

void HistoryLog::AppendLogLine(const std::string& line) {
  if (!settings_.logging) return;
  try {
    const int openError = WriteTextFile(settings_.logFile, TextFileMode::Append, line + "\r\n",
                                        "Error writing log file \"" + settings_.logFile + "\"");
    if (openError != 0) ReportLogFileError(openError);
  } catch (const std::system_error& error) {
    // A log that fails while being written (a full disk) loses this line
    // only: the entry is still shown and the history moves on, so the same
    // entry is not written again at the next tick.
    services_.activity.PostActivity(error.what(), ActivityKind::Error, services_.clock.Now());
  }
}

void HistoryLog::ReportLogFileError(int errorCode) {
  ReportFileError(services_.activity, services_.clock, settings_.logFile, "log file", errorCode);
}

void HistoryLog::Fire(int trigger, const PlaceholderList& placeholders) {
  if (services_.events != nullptr) services_.events->Fire(trigger, placeholders);
}

}  // namespace kaz
