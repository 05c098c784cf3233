#pragma once
// PulseConnection: one connection to the PulseAudio server (or PipeWire's
// server, which speaks the same protocol) with its own event thread.
#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

namespace kaz {

// Owns a threaded mainloop (one event thread) and a context connected to the
// server that the environment names (PULSE_SERVER, the client configuration
// or the default socket). The library never starts a server of its own.
//
// Thread rules: every call into the PulseAudio API made for this connection
// outside its event thread must hold the lock (ScopedLock). Callbacks run on the
// event thread with the lock held. The destructor must not run on the event
// thread.
class PulseConnection {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

  // Connects and waits until the server has accepted the client. Raises
  // PulseError "Cannot connect to the sound server: <reason>" when no server
  // answers within timeout or the server refuses, and "Cannot connect to the
  // sound server: cancelled" when stop is requested meanwhile. A stop
  // request also ends every later wait on this connection (WaitUntil,
  // Await) within a tenth of a second, as if the time had run out: a
  // background thread that tries to reach the server can be called off.
  explicit PulseConnection(const std::string& clientName, std::chrono::milliseconds timeout = kDefaultTimeout,
                            std::stop_token stop = {});
  // Disconnects and stops the event thread.
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Holds the connection's lock for its lifetime.
  class ScopedLock {
   public:
    explicit ScopedLock(PulseConnection& connection) : mainloop_(connection.mainloop_) {
      pa_threaded_mainloop_lock(mainloop_);
    }
    ~ScopedLock() { pa_threaded_mainloop_unlock(mainloop_); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

   private:
    pa_threaded_mainloop* mainloop_;
  };

  pa_context* Context() const { return context_; }

  // With the lock held (not on the event thread): sleeps until done() is
  // true, timeout has passed or a stop was requested, waking at every
  // Signal(). Returns done().
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // With the lock held: waits as WaitUntil for a request just made on this
  // connection, given as its operation (null when the library refused the
  // request), and releases the operation. Returns the empty text when done()
  // came true, else why not: ErrorText() for a refused request, "no answer"
  // when the time ran out. An operation that did not finish is cancelled,
  // since its callback refers to the caller's request, which is about to go.
  std::string Await(pa_operation* operation, const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // From a callback: wakes WaitUntil.
  void Signal() { pa_threaded_mainloop_signal(mainloop_, 0); }
  // With the lock held: the server's or library's text for the context's
  // last error.
  std::string ErrorText() const;

 private:
  static void OnContextState(pa_context* context, void* self);
  void Release() noexcept;

  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  bool running_ = false;
  std::stop_token stop_;
};

}  // namespace kaz
