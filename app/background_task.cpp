#include "app/background_task.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/queued_call_event.h"

namespace kaz {

BackgroundTask::~BackgroundTask() {
  // The report the worker posts goes with the receiver.
  if (thread_.joinable()) thread_.join();
}

void BackgroundTask::Start(std::function<void()> work, Then then) {
  if (busy_) throw std::logic_error("BackgroundTask::Start while a work runs");
  // The previous worker has posted its report and is ending.
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this, work = std::move(work), then = std::move(then)]() mutable {
    std::string error;
    try {
      work();
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "unknown error";
    } catch (...) {
      error = "unknown error";
    }
    QueuedCallEvent::Post(&receiver_, [this, then = std::move(then), error = std::move(error)] {
      busy_ = false;
      then(error);
    });
  });
  busy_ = true;
}

}  // namespace kaz
