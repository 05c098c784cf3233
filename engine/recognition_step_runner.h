#pragma once
// RecognitionStepRunner: runs RecognitionStep for the engine thread with the
// shared generator, verifier and hit table of the process. Header-only so that
// only the programs that run real recognition link the step.
#include <atomic>
#include <memory>
#include <vector>

#include "common/activity_sink.h"
#include "common/clock.h"
#include "engine/channel_step.h"
#include "engine/engine_actions.h"
#include "engine/fingerprint_memory.h"
#include "engine/hit_table.h"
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
    RecognitionStep(channel, context);
  }
  int Level() const override { return parts_.generator.level(); }

 private:
  Parts parts_;
};

}  // namespace kaz
