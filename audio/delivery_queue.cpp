#include "audio/delivery_queue.h"

#include <utility>

namespace kaz {

void TDeliveryQueue::Deliver(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  queued_.notify_one();
}

std::size_t TDeliveryQueue::RunPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  // Run outside the lock: a task may stop a recording, which waits for the
  // sound server's thread, and that thread may be delivering right now.
  for (auto& task : batch) {
    if (task) task();
  }
  return batch.size();
}

std::size_t TDeliveryQueue::WaitAndRun(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    queued_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
  }
  return RunPending();
}

std::size_t TDeliveryQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace kaz
