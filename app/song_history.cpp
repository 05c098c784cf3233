/*
 * Keeps a HistoryLog hooked into the host's channel from construction to destruction.
 */
#include "app/song_history.h"

#include <mutex>
#include <utility>

#include "common/engine_pause.h"

namespace kaz {

SongHistory::SongHistory(EngineHost& host, Services services, LogSettings settings)
    : host_(host),
      log_({&host.Channel()},
           HistoryLogServices{services.activity, services.clock, services.events,
                             std::move(services.entryWritten)},
           std::move(settings)) {
  std::lock_guard lock(host_.Server().EngineLock());
  // log_ is already fully built when the channel gets its address.
  host_.Channel().SetHistory(&log_);
}

SongHistory::~SongHistory() {
  std::lock_guard lock(host_.Server().EngineLock());
  // Members are destroyed after this body, so the channel lets go of log_ first.
  host_.Channel().SetHistory(nullptr);
}

void SongHistory::Close() {
  EnginePauseScope pause(host_);
  log_.Destroy();
}

}  // namespace kaz
