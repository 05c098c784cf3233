#include "audio/delivery_queue.h"

#include <utility>

#include "common/mutex_lock.h"

namespace kaz {

void DeliveryQueue::Deliver(std::function<void()> task) {
  {
    MutexLock lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  queued_.NotifyOne();
}

std::size_t DeliveryQueue::RunPending() {
  std::deque<std::function<void()>> batch;
  {
    MutexLock lock(mutex_);
    batch.swap(tasks_);
  }
  // Run outside the lock: a task may stop a recording, which waits for the
  // sound server's thread, and that thread may be delivering right now.
  for (auto& task : batch) {
    if (task) task();
  }
  return batch.size();
}

std::size_t DeliveryQueue::WaitAndRun(std::chrono::milliseconds timeout) {
  {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    MutexLock lock(mutex_);
    while (tasks_.empty() && queued_.WaitUntil(mutex_, deadline)) {
    }
  }
  return RunPending();
}

std::size_t DeliveryQueue::Pending() const {
  MutexLock lock(mutex_);
  return tasks_.size();
}

}  // namespace kaz
