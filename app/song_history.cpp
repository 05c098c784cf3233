#include "app/song_history.h"

#include <exception>
#include <mutex>
#include <utility>

#include "common/engine_pause.h"

namespace kaz {

SongHistory::SongHistory(EngineHost& host, Services services, LogSettings settings)
    : host_(host),
      activity_(services.activity),
      log_({&host.Channel()},
           LogSystemServices{host.Server().EngineLock(), services.activity, services.clock, services.events,
                             std::move(services.entryWritten)},
           std::move(settings)) {
  std::lock_guard lock(host_.Server().EngineLock());
  host_.Channel().SetHistory(this);
}

SongHistory::~SongHistory() {
  std::lock_guard lock(host_.Server().EngineLock());
  host_.Channel().SetHistory(nullptr);
}

template <typename Work>
void SongHistory::Reporting(Work&& work) {
  try {
    work();
  } catch (const std::exception& error) {
    // The entry's log line is lost; the history itself is intact.
    activity_.PostActivity(error.what(), ActivityKind::Error, 0);
  }
}

void SongHistory::Tick() {
  Reporting([this] { log_.StepAll(); });
}

void SongHistory::Step(int channel) {
  Reporting([this, channel] { log_.Step(channel); });
}

void SongHistory::Flush(int channel) {
  Reporting([this, channel] { log_.Flush(channel); });
}

void SongHistory::Close() {
  EnginePauseScope pause(host_);
  Reporting([this] { log_.Destroy(); });
}

void SongHistory::SetSettings(LogSettings settings) {
  std::lock_guard lock(host_.Server().EngineLock());
  log_.SetSettings(std::move(settings));
}

}  // namespace kaz
