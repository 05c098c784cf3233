#pragma once
// AwaitCompletion: runs work that ends by calling a callback (a job of the
// window thread) and returns once it has ended, running the event loop
// meanwhile. For the top level of a program or a test only — the
// command-line front end's commands, a test's steps: inside an event loop
// (an event handler, a job's step) it would be the nested loop that
// one-job-at-a-time exists to avoid, so it raises std::logic_error there.
#include <functional>

namespace kaz {

void AwaitCompletion(const std::function<void(std::function<void()> done)>& start);

}  // namespace kaz
