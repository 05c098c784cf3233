#pragma once
// Stand-ins for the engine thread, the activity window and the capture source
// that the channel, matching and speed benchmarks share: they do nothing, so the
// figures measure the channel and the recognition alone.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/activity_sink.h"
#include "common/engine_pause.h"
#include "common/sound_clips_view.h"
#include "engine/audio_channel.h"
#include "engine/channel_engine.h"
#include "engine/engine_actions.h"

namespace kaz::bench {

// An engine that never pauses and ignores new slots: the benchmark itself
// consumes them.
class IdleEngine : public IChannelEngine {
 public:
  RecursiveMutex& EngineLock() override { return lock_; }
  bool PauseAcknowledged() const override { return false; }
  void SlotStored() override {}

 private:
  RecursiveMutex lock_;
};

class NoActivity : public IActivitySink {
 public:
  void PostActivity(const std::string&, ActivityKind, DateTime) override {}
};

// A clip list nobody looks at, an engine pause that has nothing to stop and
// engine actions that go nowhere: the fingerprint memory and the recognition
// step need them.
class NoClips : public ISoundClipsView {
 public:
  void AddItem(int, const std::string&, const std::string&) override {}
  void RemoveItem(int) override {}
  void ClearItems() override {}
  int ItemCount() const override { return 0; }
  void SetCaption(const std::string&) override {}
};

class NoPause : public IEnginePause {
 public:
  void PauseEngine() override {}
  void ResumeEngine() override {}
};

class NoActions : public IEngineActions {
 public:
  void PostAction(int, std::intptr_t) override {}
  void PostActionText(int, const std::string&) override {}
  void PostActionTextPair(int, const std::string&, const std::string&) override {}
  void PostActionFingerprint(int, std::shared_ptr<IFingerprint>) override {}
};

// A channel without a capture device: the benchmark stores its audio.
class SourcelessChannel : public AudioChannel {
 public:
  using AudioChannel::AudioChannel;
  void StartSource() override {}
  void StopSource() override {}
  // The benchmarks stand in for the engine's reading end.
  using AudioChannel::SetReadSlot;
};

}  // namespace kaz::bench
