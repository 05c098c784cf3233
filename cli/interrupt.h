#pragma once
// Ctrl+C during long work: while an InterruptCatcher lives, SIGINT does not
// end the process but raises a flag that the work polls (as the Cancel button
// of the wait dialog is polled). A second Ctrl+C ends the process as usual.
#include <csignal>

namespace kaz::cli {

class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  static bool Interrupted();
  // Clears the flag (for tests and for commands that go on after a cancel).
  static void Reset();

 private:
  struct sigaction previous_ {};
};

}  // namespace kaz::cli
