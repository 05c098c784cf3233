#pragma once
// IChannelStep: the work the engine thread does for one complete slot of a
// channel — normally the recognition step.
#include "common/thread_annotations.h"
#include "engine/audio_channel.h"
#include "engine/engine_copies.h"

namespace kaz {

class IChannelStep {
 public:
  virtual ~IChannelStep() = default;
  // Processes the slot at channel.ReadSlot() (the slot after it holds stored
  // audio) and ends with channel.AdvanceRead(). Runs with the engine lock
  // held; copies are the engine's copies of the settings and window state.
  // Must not throw.
  virtual void Step(AudioChannel& channel, const EngineCopies& copies) REQUIRES(channel.EngineLock()) = 0;
  // The audio level that the last Step computed.
  virtual int Level() const = 0;
};

}  // namespace kaz
