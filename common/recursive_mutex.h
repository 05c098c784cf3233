#pragma once
// RecursiveMutex: a re-entrant mutex as a capability the compiler's
// thread-safety analysis knows. It also remembers which thread holds it, so
// that code reached through another object's reference to the lock can check
// (AssertHeld) that its caller really holds it.
#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

#include "common/thread_annotations.h"

namespace kaz {

class CAPABILITY("mutex") RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock() ACQUIRE() {
    mutex_.lock();
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void unlock() RELEASE() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }
  bool try_lock() TRY_ACQUIRE(true) {
    if (!mutex_.try_lock()) return false;
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }

  // True when the calling thread holds the mutex. Only the owner writes its
  // own id, so a relaxed load answers correctly for the calling thread.
  bool HeldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  // Declares to the analysis that the calling thread holds the mutex, where
  // it was taken through another name for it (a channel's engine reference);
  // debug builds check it.
  void AssertHeld() const ASSERT_CAPABILITY(this) { assert(HeldByThisThread()); }

 private:
  std::recursive_mutex mutex_;
  // Nesting depth; touched only by the holder.
  int depth_ = 0;
  std::atomic<std::thread::id> owner_{};
};

}  // namespace kaz
