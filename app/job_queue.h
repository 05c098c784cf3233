#pragma once
// JobQueue: the window thread's work that changes the fingerprint memory,
// one job at a time. Hand-offs, drops and menu commands post jobs here; a job
// posted while another runs waits, in the order posted, and never runs inside
// the running one.
//
// A job starts on the window thread and reports its end by calling the Done
// it was given, once, on the window thread — at once for short work, or
// later, when the heavy part it handed to a worker thread has come back. The
// window's event loop runs meanwhile: the program stays responsive without a
// nested event loop.
//
// Thread rules: window thread only (the thread that made the queue).
// Failures: an exception that leaves a job's start is handed to the error
// reporter and ends that job; the next one starts.
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace kaz {

class JobQueue : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;
  using Job = std::function<void(Done done)>;

  // reportError receives the message of an exception that left a job (may be
  // empty: the message is dropped).
  explicit JobQueue(std::function<void(const std::string&)> reportError = {}, QObject* parent = nullptr);
  // Jobs still waiting are dropped; a running job's Done does nothing after.
  ~JobQueue() override;
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Appends a job. When none runs it starts before Post returns; otherwise
  // it starts after the jobs before it have ended.
  void Post(Job job);

  // A job runs.
  bool Running() const { return running_ != nullptr; }
  // Jobs posted and not yet started.
  std::size_t Waiting() const { return waiting_.size(); }
  bool Idle() const { return !Running() && waiting_.empty(); }

  // Runs the event loop until no job runs or waits. For the top level of a
  // program or a test, outside any event loop (the command-line front end
  // waits here for its commands); raises std::logic_error when an event loop
  // runs already, since this would nest one inside it.
  void RunUntilIdle();

 signals:
  // The last job ended and none waits.
  void idle();

 private:
  struct RunningJob;
  void StartNext();
  void Finish(const std::shared_ptr<RunningJob>& job);

  std::function<void(const std::string&)> reportError_;
  std::deque<Job> waiting_;
  std::shared_ptr<RunningJob> running_;
  // A start of the next job is posted to the event queue.
  bool startPosted_ = false;
};

}  // namespace kaz
