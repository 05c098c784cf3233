#pragma once
// DeliveryQueue: a buffer delivery that its owner drains on its own thread.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>

#include "audio/buffer_delivery.h"
#include "common/condition_variable.h"
#include "common/mutex.h"
#include "common/thread_annotations.h"

namespace kaz {

// Collects delivered tasks in a first-in, first-out queue; the owner runs
// them by calling RunPending or WaitAndRun on the thread that owns the
// capture components using this delivery. Deliver is thread-safe; the run
// operations belong to that one thread. Tasks still queued at destruction
// are dropped.
class DeliveryQueue final : public IBufferDelivery {
 public:
  void Deliver(std::function<void()> task) override;

  // Runs the tasks queued so far, in order (tasks queued meanwhile wait for
  // the next call). Returns how many ran.
  std::size_t RunPending();
  // Waits until a task is queued or timeout has passed, then RunPending.
  std::size_t WaitAndRun(std::chrono::milliseconds timeout);
  // Number of tasks waiting.
  std::size_t Pending() const;

 private:
  mutable Mutex mutex_;
  ConditionVariable queued_;
  std::deque<std::function<void()>> tasks_ GUARDED_BY(mutex_);
};

}  // namespace kaz
