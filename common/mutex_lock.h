#pragma once
// MutexLock: holds a Mutex or RecursiveMutex for its scope, as std::lock_guard
// does, in a form the compiler's thread-safety analysis follows. Unlock and
// Lock let a scope give the mutex up for a while (say around slow work).
#include "common/thread_annotations.h"

namespace kaz {

template <class M>
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(M& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() {
    if (locked_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() RELEASE() {
    mutex_.unlock();
    locked_ = false;
  }
  void Lock() ACQUIRE() {
    mutex_.lock();
    locked_ = true;
  }

 private:
  M& mutex_;
  bool locked_ = true;
};

template <class M>
MutexLock(M&) -> MutexLock<M>;

}  // namespace kaz
