#pragma once
// ConditionVariable: std::condition_variable over a Mutex the caller holds,
// so that the waiting loop stays in the caller's function, where the
// thread-safety analysis sees the lock:
//   while (!ready_) wake_.Wait(mutex_);
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/mutex.h"
#include "common/thread_annotations.h"

namespace kaz {

class ConditionVariable {
 public:
  // Releases mutex while it waits and holds it again when it returns; may
  // return spuriously.
  void Wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    wake_.wait(lock);
    lock.release();
  }
  // As Wait, but returns false once deadline has passed.
  template <class Clock, class Duration>
  bool WaitUntil(Mutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline) REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    const bool woken = wake_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return woken;
  }
  void NotifyOne() { wake_.notify_one(); }
  void NotifyAll() { wake_.notify_all(); }

 private:
  std::condition_variable wake_;
};

}  // namespace kaz
