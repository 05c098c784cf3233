#pragma once
// Mutex: std::mutex as a capability the compiler's thread-safety analysis
// knows, so that fields can say GUARDED_BY(mutex_). Lock it with MutexLock.
#include <mutex>

#include "common/thread_annotations.h"

namespace kaz {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  // Tells the analysis that the caller holds the mutex where it cannot see it
  // (inside a condition variable's predicate). Checks nothing at run time.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  friend class ConditionVariable;
  std::mutex mutex_;
};

}  // namespace kaz
