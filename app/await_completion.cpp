#include "app/await_completion.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <memory>
#include <stdexcept>


namespace kaz {

void AwaitCompletion(const std::function<void(std::function<void()> done)>& start) {
  // Inside an event loop (an event handler, a job's step) this would be the
  // nested loop that lets a hand-off or a command run in the middle of
  // other work.
  if (QThread::currentThread()->loopLevel() > 0) {
    throw std::logic_error("AwaitCompletion called from inside an event loop");
  }
  auto ended = std::make_shared<bool>(false);
  QEventLoop loop;
  // The loop may be gone when a late callback comes (after an exception).
  QPointer<QEventLoop> waiting(&loop);
  start([ended, waiting] {
    *ended = true;
    if (waiting) waiting->quit();
  });
  while (!*ended) loop.exec();
}

}  // namespace kaz
