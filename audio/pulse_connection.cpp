#include "audio/pulse_connection.h"

#include <pulse/error.h>
#include <pulse/mainloop-api.h>
#include <pulse/timeval.h>

#include <utility>

#include "audio/pulse_error.h"

namespace kaz {
namespace {

bool IsFinal(pa_context_state_t state) {
  return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

constexpr std::chrono::milliseconds kStopPoll{100};

struct WaitTimer {
  PulseConnection* Connection = nullptr;
  bool Expired = false;
};

void OnWaitTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* timer = static_cast<WaitTimer*>(userdata);
  timer->Expired = true;
  timer->Connection->Signal();
}

}  // namespace

PulseConnection::PulseConnection(const std::string& clientName, std::chrono::milliseconds timeout,
                                   std::stop_token stop)
    : stop_(std::move(stop)) {
  mainloop_ = pa_threaded_mainloop_new();
  if (mainloop_ == nullptr) throw PulseError("Cannot connect to the sound server: out of memory");
  context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), clientName.c_str());
  if (context_ == nullptr) {
    Release();
    throw PulseError("Cannot connect to the sound server: out of memory");
  }
  pa_context_set_state_callback(context_, &PulseConnection::OnContextState, this);
  // No autospawn: a program that merely records must not start a sound
  // server behind the user's back, and an unreachable server has to show up
  // as a clear error instead.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    const std::string reason = pa_strerror(pa_context_errno(context_));
    Release();
    throw PulseError("Cannot connect to the sound server: " + reason);
  }
  if (pa_threaded_mainloop_start(mainloop_) < 0) {
    Release();
    throw PulseError("Cannot connect to the sound server: the event thread did not start");
  }
  running_ = true;

  std::string failure;
  {
    ScopedLock lock(*this);
    const bool settled = WaitUntil([this] { return IsFinal(pa_context_get_state(context_)); }, timeout);
    if (!settled) {
      failure = stop_.stop_requested() ? "Cannot connect to the sound server: cancelled"
                                       : "Cannot connect to the sound server: no answer";
    } else if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      failure = "Cannot connect to the sound server: " + ErrorText();
    }
  }
  if (!failure.empty()) {
    Release();
    throw PulseError(failure);
  }
}

PulseConnection::~PulseConnection() { Release(); }

void PulseConnection::Release() noexcept {
  if (context_ != nullptr) {
    if (running_) pa_threaded_mainloop_lock(mainloop_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    if (running_) pa_threaded_mainloop_unlock(mainloop_);
  }
  if (mainloop_ != nullptr) {
    if (running_) pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
  }
  running_ = false;
}

void PulseConnection::OnContextState(pa_context*, void* self) { static_cast<PulseConnection*>(self)->Signal(); }

std::string PulseConnection::Await(pa_operation* operation, const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout) {
  if (operation == nullptr) return ErrorText();
  std::string failure;
  if (!WaitUntil(done, timeout)) {
    pa_operation_cancel(operation);
    failure = "no answer";
  }
  pa_operation_unref(operation);
  return failure;
}

bool PulseConnection::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (done()) return true;
  // pa_threaded_mainloop_wait has no timeout of its own: a timer event on
  // the same loop wakes the wait when the time is up. With a stop token the
  // timer also wakes it every kStopPoll to look at the token; waking the
  // loop from the thread that requests the stop would need the lock that
  // this thread holds while it finishes the wait.
  const bool stoppable = stop_.stop_possible();
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
  struct timeval deadline {};
  pa_gettimeofday(&deadline);
  pa_timeval_add(&deadline, static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
  const auto nextWake = [&] {
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(kStopPoll.count()) * PA_USEC_PER_MSEC);
    return stoppable && pa_timeval_cmp(&when, &deadline) < 0 ? when : deadline;
  };
  WaitTimer timer{this, false};
  struct timeval when = nextWake();
  pa_time_event* event = api->time_new(api, &when, &OnWaitTimer, &timer);
  if (event == nullptr) return false;
  while (!done() && !(stoppable && stop_.stop_requested())) {
    if (timer.Expired) {
      struct timeval now {};
      pa_gettimeofday(&now);
      if (pa_timeval_cmp(&now, &deadline) >= 0) break;
      timer.Expired = false;
      when = nextWake();
      api->time_restart(event, &when);
    }
    pa_threaded_mainloop_wait(mainloop_);
  }
  api->time_free(event);
  return done();
}

std::string PulseConnection::ErrorText() const { return pa_strerror(pa_context_errno(context_)); }

}  // namespace kaz
