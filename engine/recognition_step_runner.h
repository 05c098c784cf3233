#pragma once
// RecognitionStepRunner: runs RecognitionStep for the engine thread with the
// shared generator, verifier and hit table of the process, and tells a key
// listener (when there is one) what each step computed. Header-only so that
// only the programs that run real recognition link the step.
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "common/activity_sink.h"
#include "common/clock.h"
#include "engine/channel_step.h"
#include "engine/engine_actions.h"
#include "engine/fingerprint_memory.h"
#include "engine/hit_table.h"
#include "engine/key_listener.h"
#include "engine/recognition_step.h"
#include "fingerprint/key_generator.h"
#include "store/capture_recording.h"

namespace kaz {

class MatchVerifier;

class RecognitionStepRunner final : public IChannelStep {
 public:
  // Everything the step uses besides the channel and the engine copies. All
  // references must outlive the runner. The generator, verifier, hit table
  // and capture list are used only under the engine lock; the window thread
  // changes them only while the engine is paused.
  struct Parts {
    KeyGenerator& generator;
    const IFingerprintMemory& memory;
    MatchVerifier& verifier;
    HitTable& hits;
    const std::vector<std::shared_ptr<ICaptureRecording>>& captures;
    IActivitySink& activity;
    IEngineActions& actions;
    const IClock& clock;
    const std::atomic<bool>& balloonHidden;
  };

  explicit RecognitionStepRunner(Parts parts) : parts_(parts) {}

  void Step(AudioChannel& channel, const EngineCopies& copies) override REQUIRES(channel.EngineLock()) {
    RecognitionContext context{parts_.generator, parts_.memory,   parts_.verifier, parts_.hits,
                               parts_.captures,  parts_.activity, parts_.actions,  parts_.clock,
                               copies,           parts_.balloonHidden};
    IKeyListener* const listener = listener_.load(std::memory_order_acquire);
    const int readSlot = channel.ReadSlot();
    const int keyWrite = channel.Recognition().KeyWrite;
    RecognitionStep(channel, context);
    if (listener != nullptr) TellListener(*listener, channel, readSlot, keyWrite);
  }
  int Level() const override { return parts_.generator.level(); }

  // The listener hears every step from the next one on; null: none. Call it
  // with the engine lock held, so that no step is still telling the one
  // replaced when this returns.
  void SetKeyListener(IKeyListener* listener) { listener_.store(listener, std::memory_order_release); }

 private:
  static constexpr int kStepKeys = 32;

  // keyWrite is where the step began to write its keys: a step that failed
  // before it computed them all (the key ring did not move on by 32) is not
  // told.
  static void TellListener(IKeyListener& listener, const AudioChannel& channel, int readSlot, int keyWrite)
      REQUIRES(channel.EngineLock()) {
    const ChannelRecognition& recognition = channel.Recognition();
    constexpr int kRingMask = AudioChannel::kKeyRingSize - 1;
    if (((keyWrite + kStepKeys) & kRingMask) != recognition.KeyWrite) return;
    std::array<std::uint32_t, kStepKeys> keys{};
    for (int i = 0; i < kStepKeys; ++i) keys[static_cast<std::size_t>(i)] = recognition.KeyRing[static_cast<std::size_t>((keyWrite + i) & kRingMask)];
    const int newestSlot = (readSlot + 1) % AudioChannel::kSlots;
    StepKeys step;
    step.channel = channel.Number();
    step.keys = keys;
    step.block = channel.Samples().subspan(static_cast<std::size_t>(newestSlot) * AudioChannel::kSlotSamples,
                                           AudioChannel::kSlotSamples);
    step.time = channel.SlotTime(newestSlot);
    // The newest pass's best hit tells where the clip it heard lies in the
    // input. (The detection shown lingers for seconds after a clip ended, so
    // it cannot tell.) Its key lines up with the ring index RingEnd - 2048.
    const FoundItem& best = recognition.History[0];
    if (best.SongServer != nullptr) {
      const int lastRing = (recognition.KeyWrite - 1) & kRingMask;
      const int hitRing = (best.RingEnd - AudioChannel::kKeyRingSize) & kRingMask;
      step.named = true;
      step.namedStartKeysAgo = ((lastRing - hitRing) & kRingMask) + best.KeyPosition;
      step.namedKeys = best.SongServer->KeyCount();
    }
    listener.KeysComputed(step);
  }

  Parts parts_;
  // Read by the engine thread at every step; written under the engine lock.
  std::atomic<IKeyListener*> listener_{nullptr};
};

}  // namespace kaz
