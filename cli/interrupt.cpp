#include "cli/interrupt.h"

#include <atomic>

namespace kaz::cli {

namespace {

// The one piece of process-wide state of the front end: a signal handler can
// only talk to the program through a lock-free flag.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  if (interrupted.exchange(true)) {
    // Second Ctrl+C: give the default action back and let it end the process.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous_);
}

InterruptCatcher::~InterruptCatcher() { sigaction(SIGINT, &previous_, nullptr); }

bool InterruptCatcher::Interrupted() { return interrupted.load(); }
void InterruptCatcher::Reset() { interrupted.store(false); }

}  // namespace kaz::cli
