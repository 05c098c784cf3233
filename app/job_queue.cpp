#include "app/job_queue.h"

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <stdexcept>
#include <utility>

namespace kaz {
struct JobQueue::RunningJob {
  bool finished = false;
};

JobQueue::JobQueue(std::function<void(const std::string&)> reportError, QObject* parent)
    : QObject(parent), reportError_(std::move(reportError)) {}

JobQueue::~JobQueue() {
  if (running_) running_->finished = true;
}

void JobQueue::Post(Job job) {
  waiting_.push_back(std::move(job));
  if (!running_ && !startPosted_) StartNext();
}

void JobQueue::StartNext() {
  startPosted_ = false;
  if (running_ || waiting_.empty()) return;
  Job job = std::move(waiting_.front());
  waiting_.pop_front();
  auto running = std::make_shared<RunningJob>();
  running_ = running;
  // A Done called after the queue is gone must not touch it.
  QPointer<JobQueue> self(this);
  Done done = [self, running] {
    if (self && !running->finished) self->Finish(running);
  };
  try {
    job(done);
  } catch (const std::exception& e) {
    if (reportError_) reportError_(e.what());
    done();
  }
}

void JobQueue::Finish(const std::shared_ptr<RunningJob>& job) {
  job->finished = true;
  if (running_ != job) return;
  running_.reset();
  if (waiting_.empty()) {
    emit idle();
    return;
  }
  // The next job starts from the event loop: a job that ended inside its own
  // start must not have its successor run on top of its stack, and the window
  // gets a turn between jobs.
  startPosted_ = true;
  QMetaObject::invokeMethod(this, [this] { StartNext(); }, Qt::QueuedConnection);
}

void JobQueue::RunUntilIdle() {
  if (QThread::currentThread()->loopLevel() > 0) {
    throw std::logic_error("JobQueue::RunUntilIdle called from inside an event loop");
  }
  if (Idle()) return;
  QEventLoop loop;
  connect(this, &JobQueue::idle, &loop, &QEventLoop::quit);
  while (!Idle()) loop.exec();
}

}  // namespace kaz
