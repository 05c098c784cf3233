#pragma once
// IBufferDelivery: how the capture component reaches the thread that owns it.
#include <functional>

namespace kaz {

// Carries work from the sound server's event thread to the thread that owns
// a AudioIn (the window thread of the program). A front end with an event
// loop posts each task to that loop; a command-line tool or a test queues
// the tasks and runs them on its own thread (DeliveryQueue).
//
// Contract for implementations:
// - Deliver may be called from any thread, also concurrently; it must not
//   block for long and must not run the task inside the call.
// - Tasks run on the owner's thread, one at a time, in the order in which
//   Deliver received them.
// - A task may be dropped without running (at shutdown, say): every task
//   holds only a weak reference to its component.
class IBufferDelivery {
 public:
  virtual ~IBufferDelivery() = default;
  virtual void Deliver(std::function<void()> task) = 0;
};

}  // namespace kaz
