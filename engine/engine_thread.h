#pragma once
// EngineThread: the engine thread. It runs the recognition step for every
// complete slot of every active channel, and holds what the window thread and
// the engine share: the engine lock, the engine's copies of the settings and
// window state, and the pause protocol.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/condition_variable.h"
#include "common/mutex.h"
#include "common/recursive_mutex.h"
#include "common/thread_annotations.h"
#include "engine/audio_channel.h"
#include "engine/channel_engine.h"
#include "engine/channel_step.h"
#include "engine/engine_copies.h"
#include "engine/window_state.h"

namespace kaz {

// Thread rules: the constructor, Start, Stop, SetChannels, SetCopies,
// SetEnginePaused, PauseEngine, ResumeEngine and RunPendingSteps are called by
// the window thread (windowThread). PauseEngine and ResumeEngine do nothing on
// any other thread. Execute runs on the engine thread.
class EngineThread final : public IChannelEngine {
 public:
  // The longest an idle engine waits before it looks for work again; a stored
  // slot ends the wait early.
  static constexpr std::chrono::milliseconds kIdleWait{50};

  struct Services {
    // Does the work of one slot. Must outlive the server.
    IChannelStep& step;
    // Sampled by the engine thread. Must outlive the server.
    const IWindowState& window;
    // The thread allowed to pause and resume the engine.
    std::thread::id windowThread;
    // Receives "Engine paused" when the engine becomes paused and "" when the
    // last pause ends. May be empty.
    std::function<void(const std::string&)> statusText;
  };

  // The thread is not running until Start.
  explicit EngineThread(Services services);
  // Stops the thread if it runs.
  ~EngineThread() override;
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  // The channels the engine visits, in number order. Each must outlive the
  // server or be removed first. Takes the engine lock.
  void SetChannels(std::vector<AudioChannel*> channels);

  // Starts (resumes) the engine thread; does nothing if it runs.
  void Start();
  // Asks the engine thread to end after its current round and waits for it.
  // Does nothing if it does not run.
  void Stop();
  bool Running() const { return running_.load(std::memory_order_acquire); }
  // The kernel's id of the engine thread while it runs (what per-thread
  // scheduling calls such as setpriority take), 0 otherwise. Start returns
  // only once it is known.
  int ThreadId() const { return threadId_.load(std::memory_order_acquire); }

  // IChannelEngine
  RecursiveMutex& EngineLock() override RETURN_CAPABILITY(engineLock_) { return engineLock_; }
  bool PauseAcknowledged() const override { return pauseAcknowledged_.load(std::memory_order_acquire); }
  void SlotStored() override;

  // The settings part of copies (BalloonTips, HighIntegrity, DeepSearch,
  // KeepLongest, SpeedTolerant) becomes the engine's; the window state stays what the engine
  // sampled. Takes the engine lock.
  void SetCopies(const EngineCopies& copies);
  // The engine's copies. Read them with the engine lock held.
  const EngineCopies& Copies() const REQUIRES(engineLock_) { return copies_; }

  bool EnginePaused() const { return enginePaused_.load(std::memory_order_acquire); }
  // Counts one pause request more (true) or less (false); the engine is paused
  // while any is outstanding. Reports the status text. Window thread. A
  // request less than none is ignored.
  void SetEnginePaused(bool paused);
  // Window thread only (elsewhere it returns at once): pauses the engine and
  // returns once the engine has acknowledged. Nests. The caller must not hold
  // the engine lock, or the engine could never acknowledge.
  //
  // The wait blocks without handling window events: the engine thread never
  // waits for the window thread (its activity lines and actions are posted,
  // the capture buffers are only read), so it acknowledges at the end of the
  // round under way, and a nested event loop here would let a hand-off or a
  // menu command run in the middle of the caller's change of the memory.
  void PauseEngine() EXCLUDES(wakeMutex_);
  // Window thread only: ends one pause request.
  void ResumeEngine();

  // Runs one round on the calling thread with the engine lock held: every
  // active channel with new data gets a step for each complete slot. Does
  // nothing while the engine is paused. True when a channel was processed.
  // For scanning without the thread; safe, but pointless, while it runs.
  bool RunPendingSteps();

 private:
  // Body of the engine thread.
  void Execute();
  // One round over the channels.
  bool RunRound() REQUIRES(engineLock_);
  void SampleWindowState();

  Services services_;
  RecursiveMutex engineLock_;

  std::vector<AudioChannel*> channels_ GUARDED_BY(engineLock_);
  EngineCopies copies_ GUARDED_BY(engineLock_);
  unsigned passCounter_ GUARDED_BY(engineLock_) = 0;

  // Window thread only.
  int pauseCount_ = 0;
  // Written under engineLock_; atomic so that waiting loops and the channels'
  // overrun check may read them without it.
  std::atomic<bool> enginePaused_{false};
  std::atomic<bool> pauseAcknowledged_{false};

  // Wakes the idle engine (a stored slot, a stop request) and the waiting
  // PauseEngine (an acknowledgement).
  // Never held together with the engine lock.
  Mutex wakeMutex_;
  ConditionVariable engineWake_;
  ConditionVariable pauseWake_;
  bool slotStored_ GUARDED_BY(wakeMutex_) = false;
  bool terminate_ GUARDED_BY(wakeMutex_) = false;
  // Tells Start that the engine thread has published its id.
  ConditionVariable startedWake_;
  std::atomic<int> threadId_{0};

  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace kaz
