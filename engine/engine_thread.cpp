#include "engine/engine_thread.h"

#include <unistd.h>

#include <utility>

#include "common/mutex_lock.h"

namespace kaz {

EngineThread::EngineThread(Services services) : services_(std::move(services)) {}

EngineThread::~EngineThread() { Stop(); }

void EngineThread::SetChannels(std::vector<AudioChannel*> channels) {
  MutexLock lock(engineLock_);
  channels_ = std::move(channels);
}

void EngineThread::Start() {
  if (thread_.joinable()) return;
  {
    MutexLock wake(wakeMutex_);
    terminate_ = false;
  }
  running_.store(true, std::memory_order_release);
  thread_ = std::thread([this] {
    {
      MutexLock wake(wakeMutex_);
      threadId_.store(static_cast<int>(::gettid()), std::memory_order_release);
    }
    startedWake_.NotifyAll();
    Execute();
  });
  MutexLock wake(wakeMutex_);
  while (threadId_.load(std::memory_order_acquire) == 0) startedWake_.Wait(wakeMutex_);
}

void EngineThread::Stop() {
  if (!thread_.joinable()) return;
  {
    MutexLock wake(wakeMutex_);
    terminate_ = true;
  }
  engineWake_.NotifyAll();
  thread_.join();
  threadId_.store(0, std::memory_order_release);
  running_.store(false, std::memory_order_release);
}

void EngineThread::SlotStored() {
  {
    MutexLock wake(wakeMutex_);
    slotStored_ = true;
  }
  engineWake_.NotifyOne();
}

void EngineThread::SetCopies(const EngineCopies& copies) {
  MutexLock lock(engineLock_);
  copies_.BalloonTips = copies.BalloonTips;
  copies_.HighIntegrity = copies.HighIntegrity;
  copies_.DeepSearch = copies.DeepSearch;
  copies_.KeepLongest = copies.KeepLongest;
  copies_.SpeedTolerant = copies.SpeedTolerant;
}

void EngineThread::SetEnginePaused(bool paused) {
  if (paused) {
    ++pauseCount_;
  } else if (pauseCount_ > 0) {
    --pauseCount_;
  }
  const bool nowPaused = pauseCount_ > 0;
  {
    MutexLock lock(engineLock_);
    enginePaused_.store(nowPaused, std::memory_order_release);
    // An acknowledgement belongs to one pause: once the engine may run again
    // it no longer holds, and the next pause must wait for a fresh one.
    if (!nowPaused) pauseAcknowledged_.store(false, std::memory_order_release);
  }
  if (services_.statusText) services_.statusText(nowPaused ? "Engine paused" : "");
}

void EngineThread::PauseEngine() {
  if (std::this_thread::get_id() != services_.windowThread) return;
  SetEnginePaused(true);
  for (;;) {
    if (PauseAcknowledged()) return;
    if (!Running()) {
      // Without the thread no step can be under way; only RunPendingSteps on
      // this very thread runs them, and it is not running now.
      MutexLock lock(engineLock_);
      pauseAcknowledged_.store(enginePaused_.load(std::memory_order_relaxed), std::memory_order_release);
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kIdleWait;
    MutexLock wake(wakeMutex_);
    while (!PauseAcknowledged() && pauseWake_.WaitUntil(wakeMutex_, deadline)) {
    }
  }
}

void EngineThread::ResumeEngine() {
  if (std::this_thread::get_id() != services_.windowThread) return;
  SetEnginePaused(false);
}

bool EngineThread::RunPendingSteps() {
  MutexLock lock(engineLock_);
  if (EnginePaused()) return false;
  return RunRound();
}

bool EngineThread::RunRound() {
  bool worked = false;
  const std::size_t count = channels_.size();
  const std::size_t first = count == 0 ? 0 : passCounter_ % count;
  ++passCounter_;
  for (std::size_t n = 0; n < count; ++n) {
    AudioChannel* const channel = channels_[(first + n) % count];
    if (channel == nullptr) continue;
    // The channel names the lock through its engine reference, which is
    // this server's engineLock_.
    channel->EngineLock().AssertHeld();
    if (!channel->Active() || !channel->HasData()) continue;
    // Each step consumes slot ReadSlot and needs the slot after it complete;
    // the acquire load of WriteSlot pairs with the release in Store.
    while ((channel->ReadSlot() + 1) % AudioChannel::kSlots != channel->WriteSlot()) {
      const int before = channel->ReadSlot();
      services_.step.Step(*channel, copies_);
      // A step that failed to advance would keep the engine here for ever.
      if (channel->ReadSlot() == before) break;
    }
    channel->ClearHasData();
    channel->Recognition().Signal = services_.step.Level();
    worked = true;
  }
  return worked;
}

void EngineThread::SampleWindowState() {
  const bool windowVisible = services_.window.WindowVisible();
  const bool trayVisible = services_.window.TrayVisible();
  MutexLock lock(engineLock_);
  copies_.WindowVisible = windowVisible;
  copies_.TrayVisible = trayVisible;
}

void EngineThread::Execute() {
  SampleWindowState();
  for (;;) {
    {
      MutexLock wake(wakeMutex_);
      if (terminate_) break;
      // Slots stored from here on wake the next idle wait at once.
      slotStored_ = false;
    }
    bool worked = false;
    {
      MutexLock lock(engineLock_);
      if (!EnginePaused()) worked = RunRound();
    }
    if (worked) continue;
    {
      // Only an idle round may acknowledge: it is certainly outside any step.
      MutexLock lock(engineLock_);
      pauseAcknowledged_.store(EnginePaused(), std::memory_order_release);
    }
    {
      const auto deadline = std::chrono::steady_clock::now() + kIdleWait;
      MutexLock wake(wakeMutex_);
      pauseWake_.NotifyAll();
      while (!slotStored_ && !terminate_ && engineWake_.WaitUntil(wakeMutex_, deadline)) {
      }
    }
    SampleWindowState();
  }
}

}  // namespace kaz
