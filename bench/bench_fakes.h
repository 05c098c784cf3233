#pragma once
// Stand-ins for the engine thread, the activity window and the capture source
// that the channel and matching benchmarks share: they do nothing, so the
// figures measure the channel and the recognition alone.
#include <mutex>
#include <string>

#include "common/activity_sink.h"
#include "engine/channel_basic.h"
#include "engine/channel_engine.h"

namespace kaz::bench {

// An engine that never pauses and ignores new slots: the benchmark itself
// consumes them.
class IdleEngine : public IChannelEngine {
 public:
  std::recursive_mutex& EngineLock() override { return lock_; }
  bool PauseAcknowledged() const override { return false; }
  void SlotStored() override {}

 private:
  std::recursive_mutex lock_;
};

class NoActivity : public IActivitySink {
 public:
  void PostActivity(const std::string&, ActivityKind, TDateTime) override {}
};

// A channel without a capture device: the benchmark stores its audio.
class SourcelessChannel : public TChannelBasic {
 public:
  using TChannelBasic::TChannelBasic;
  void StartSource() override {}
  void StopSource() override {}
};

}  // namespace kaz::bench
