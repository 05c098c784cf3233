/*
 * Builds the step runner, the engine thread and channel 0 in that order, since each is handed the
 * one before or its services. Changes from the window then go in under an engine lock, and one
 * final Stop ends the work, at the latest on destruction.
 */
#include "app/engine_host.h"

#include <mutex>
#include <thread>
#include <utility>

#include "common/mutex_lock.h"

namespace kaz {

// The later initialisers read services_, not the parameter, which is already moved from, so
// services_ must stay the first member declared.
EngineHost::EngineHost(Services services, std::unique_ptr<ICaptureSource> capture)
    : services_(std::move(services)),
      runner_(RecognitionStepRunner::Parts{generator_, services_.memory, verifier_, hits_, captures_,
                                           services_.activity, services_.actions, services_.clock,
                                           services_.balloonHidden}),
      server_(EngineThread::Services{runner_, services_.window, std::this_thread::get_id(), services_.statusText}) {
  channel_ = std::make_unique<CaptureChannel>(
      0, 0, kChannelName,
      ChannelServices{server_, services_.activity, services_.clock, services_.compatibilityMode, services_.history},
      std::move(capture), services_.messages);
  // The engine thread gets a plain pointer; channel_ keeps the ownership.
  server_.SetChannels({channel_.get()});
}

EngineHost::~EngineHost() { Stop(); }

void EngineHost::Start() {
  if (!stopped_) server_.Start();
}

void EngineHost::Stop() {
  if (stopped_) return;
  // Set before the work, so the destructor's call after an explicit Stop returns without pausing
  // again.
  stopped_ = true;
  server_.PauseEngine();
  server_.Stop();
  try {
    channel_->SetActive(false);
  } catch (...) {
    // Closing must complete whatever the capture does.
  }
}

void EngineHost::ClearHitsOf(const IFingerprint& fingerprint) {
  MutexLock lock(channel_->EngineLock());
  for (FoundItem& item : channel_->Recognition().History) {
    // Compared by address: an equal fingerprint held in another object keeps its hits. The slot is
    // blanked in place, so the other items keep their positions.
    if (item.SongServer.get() == &fingerprint) item = FoundItem{};
  }
}

void EngineHost::ClearAllHits() {
  MutexLock lock(channel_->EngineLock());
  channel_->Recognition().History.fill(FoundItem{});
}

void EngineHost::SetKeyListener(IKeyListener* listener) {
  // Under the engine lock: a step under way finishes with the old listener
  // before the new one is in place.
  MutexLock lock(server_.EngineLock());
  runner_.SetKeyListener(listener);
}

void EngineHost::RefreshEngineCopies(const EngineSettings& settings) {
  // A setting not copied below reaches the engine with its EngineCopies default, so a new one
  // needs its line here.
  EngineCopies copies;
  copies.BalloonTips = settings.balloon;
  copies.HighIntegrity = settings.highIntegrity;
  copies.DeepSearch = settings.deepSearch;
  copies.KeepLongest = settings.keepLongest;
  copies.SpeedTolerant = settings.speedTolerant;
  server_.SetCopies(copies);
}

}  // namespace kaz
