#pragma once
// EngineHost: the recognition engine of the running program — the engine
// thread, the one sub-fingerprint generator, the match verifier, the hit
// table, the capture list and channel 0 — assembled and wired, with the
// program's start and close order.
//
// It is the program's IEnginePause: the fingerprint library and the other
// workflows pause the real engine through it. It is also the channels' hit
// records that the fingerprint memory clears when fingerprints leave it.
//
// Thread rules: create, use and destroy it on the window thread (the thread
// that constructs it is the one allowed to pause the engine). The engine
// thread runs between Start and Stop.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_settings.h"
#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/engine_pause.h"
#include "common/message_box.h"
#include "engine/capture_channel.h"
#include "engine/capture_source.h"
#include "engine/channel_history.h"
#include "engine/engine_actions.h"
#include "engine/engine_thread.h"
#include "engine/fingerprint_memory.h"
#include "engine/hit_table.h"
#include "engine/key_listener.h"
#include "engine/match_verifier.h"
#include "engine/recognition_step_runner.h"
#include "engine/window_state.h"
#include "fingerprint/key_generator.h"
#include "store/capture_recording.h"
#include "store/hit_records.h"

namespace kaz {

class EngineHost final : public IEnginePause, public IHitRecords {
 public:
  // Name given to channel 0 when it is created.
  static constexpr const char* kChannelName = "Channel01";

  // The program's services. All references must outlive the host.
  struct Services {
    IActivitySink& activity;
    const IClock& clock;
    // Shows a capture that cannot start.
    IMessageBox& messages;
    const IFingerprintMemory& memory;
    // Where the recognition step sends its requests to the window.
    IEngineActions& actions;
    // The window's balloon-hidden flag (EngineActionQueue::BalloonHidden).
    const std::atomic<bool>& balloonHidden;
    const IWindowState& window;
    // The process-wide compatibility mode flag; empty stands for false.
    std::function<bool()> compatibilityMode;
    // Receives the status bar text: "Engine paused", or "" when the last
    // pause ends. May be empty.
    std::function<void(const std::string&)> statusText;
    // The song history; null while there is none.
    IChannelHistory* history = nullptr;
  };

  // Builds the engine with the thread not yet running and channel 0 off,
  // listening through capture (not null).
  EngineHost(Services services, std::unique_ptr<ICaptureSource> capture);
  // Runs the close sequence if Stop was not called.
  ~EngineHost() override;
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  // Starts (resumes) the engine thread, after the settings were read.
  void Start();
  // The close sequence: pause the engine, end the engine thread, switch the
  // channel off. Failures while switching off are swallowed so that closing
  // always completes. The engine stays paused; the host is not started again.
  void Stop();

  // IEnginePause: window thread only; elsewhere they return at once.
  void PauseEngine() override { server_.PauseEngine(); }
  void ResumeEngine() override { server_.ResumeEngine(); }

  // IHitRecords: called with the engine paused; takes the engine lock.
  void ClearHitsOf(const IFingerprint& fingerprint) override;
  void ClearAllHits() override;

  // Hands the settings to the engine under the engine lock. The caller must
  // not be inside a recognition step (it is the window thread).
  void RefreshEngineCopies(const EngineSettings& settings);

  // Every step of the engine tells `listener` its keys from now on (null:
  // no one). Takes the engine lock: once this returns, no step tells the
  // listener replaced. The listener must outlive its attachment.
  void SetKeyListener(IKeyListener* listener);

  EngineThread& Server() { return server_; }
  CaptureChannel& Channel() { return *channel_; }
  // The capture list; change it only while the engine is paused.
  std::vector<std::shared_ptr<ICaptureRecording>>& Captures() { return captures_; }

 private:
  Services services_;
  KeyGenerator generator_;
  MatchVerifier verifier_;
  HitTable hits_;
  std::vector<std::shared_ptr<ICaptureRecording>> captures_;
  RecognitionStepRunner runner_;
  // Declared after what the steps use and before the channel, which reports
  // to it: destroyed after the channel, before the step's parts.
  EngineThread server_;
  std::unique_ptr<CaptureChannel> channel_;
  bool stopped_ = false;
};

}  // namespace kaz
