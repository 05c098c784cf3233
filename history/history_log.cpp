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
      d.First.Reset();
      d.Last.Reset();
    } else {
      FlushLocked(n, channel, later);
    }
  }
  d.WasActive = active;
  if (!active) return;

  const DateTime now = services_.clock.Now();
  d.Current = channel.Recognition().Detection;

  // The pending clip heard again from further back is a new play. The record
  // may show the same clip throughout, since the engine keeps its last match
  // across a short gap.
  const bool startsAgain = StartsAgain(d.Current, d.Last);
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
        d.First = d.Current;
        d.Last = d.First;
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
    d.First.Reset();
    d.Last.Reset();
    DeferFire(later, kTriggerIdleStart,
              {{"%date", HistoryDateText(now)}, {"%time", HistoryTimeText(now)}, {"%channel", name}});
  }

  if (!d.Current.IsNone() && d.Current.SameClip(d.First)) d.Last = d.Current;
  d.Previous = d.Current;
}

bool HistoryLog::StartsAgain(const DetectionRecord& heard, const DetectionRecord& last) {
  return !heard.IsNone() && heard.SameClip(last) &&
         static_cast<double>(heard.Position) < static_cast<double>(last.Position) - kStartAgainSeconds;
}

void HistoryLog::FlushLocked(std::size_t n, const AudioChannel& channel, Deferred& later) {
  ChannelLogState& d = data_[n];
  if (d.First.IsNone()) return;
  DeferEntry(later, d.First, d.Last, channel.DisplayName());
  d.First.Reset();
  d.Last.Reset();
}

void HistoryLog::Destroy() {
  if (destroyed_) return;
  for (std::size_t n = 0; n < channels_.size(); ++n) {
    ChannelLogState& d = data_[n];
    if (channels_[n] == nullptr || !d.WasActive || d.First.Title.empty()) continue;
    WriteEntry(d.First, d.Last, channels_[n]->DisplayName());
    d.First.Reset();
    d.Last.Reset();
  }
  destroyed_ = true;
}

void HistoryLog::WriteEntry(const DetectionRecord& first, const DetectionRecord& last, const std::string& displayName) {
  // A blank or none record never names a clip.
  if (first.IsNone() || first.Serial == 0) return;
  const double firstPosition = first.Position;
  const double lastPosition = last.Position;
  // Detections spanning less than about a second and a half are too short to
  // be trusted as a played clip.
  if (RoundEven(std::fabs(lastPosition - firstPosition)) <= 1.0) return;

  // The first match comes a little after the clip began, the last a little
  // before the audio that matched ended.
  const double begin = std::max(0.0, RoundEven(firstPosition - 1.5));
  const double end = std::max(0.0, RoundEven(lastPosition + 0.3));
  const double duration = end - begin;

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
