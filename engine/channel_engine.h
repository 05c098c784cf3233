#pragma once
// IChannelEngine: what a channel needs of the engine thread that consumes its
// slots. Implemented by EngineThread.
#include "common/recursive_mutex.h"

namespace kaz {

class IChannelEngine {
 public:
  virtual ~IChannelEngine() = default;
  // The re-entrant engine lock. The engine thread holds it for a whole round
  // of recognition steps; anything that rewrites a channel's rings or both
  // slot indices at once holds it too.
  virtual RecursiveMutex& EngineLock() = 0;
  // True while the engine has acknowledged a pause (it is outside any step
  // and will stay so until resumed). Any thread.
  virtual bool PauseAcknowledged() const = 0;
  // A channel published a new slot; wakes the engine thread if it waits.
  // Called without the engine lock, from the thread that stores audio.
  virtual void SlotStored() = 0;
};

}  // namespace kaz
