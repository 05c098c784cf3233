#pragma once
// BackgroundTask: the heavy part of a window-thread job on a thread of its
// own. Start runs `work` on a new thread and, once it has returned, `then` on
// the window thread through its event queue.
//
// Thread rules: Start, Busy and the destructor on the window thread (the
// thread that made the task). `work` runs on the worker and must not touch
// window-thread objects; it must not throw (an exception that leaves it is
// caught there and passed to `then` as its message, never as the exception).
// One work at a time: Start while Busy raises std::logic_error. The
// destructor waits for a running work and drops its `then`.
#include <functional>
#include <string>
#include <thread>

#include "app/queued_call_receiver.h"

namespace kaz {

class BackgroundTask {
 public:
  // error is empty when the work returned normally.
  using Then = std::function<void(const std::string& error)>;

  BackgroundTask() = default;
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Raises std::system_error when no thread can be started; nothing runs then.
  void Start(std::function<void()> work, Then then);
  // A work runs, or its `then` has not yet run.
  bool Busy() const { return busy_; }

 private:
  // Receives the worker's report on the window thread; its destruction drops
  // a report still queued.
  QueuedCallReceiver receiver_;
  std::thread thread_;
  bool busy_ = false;
};

}  // namespace kaz
