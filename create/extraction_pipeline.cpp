/*
 * Runs a pool of threads that fill job slots with results while one consumer collects them in list
 * order. RunWorker hands a slot to RunJob, which publishes Opened once a reader exists and Ended
 * with the result; WaitOpened, WaitDone and Take sleep until those stages appear. Take and Discard
 * finish in Advance, which raises consumed_ and so lets a further job start. Cancel wakes both
 * sides, because either may be asleep when the flag changes.
 */
#include "create/extraction_pipeline.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "create/decode_error.h"

namespace kaz {

ExtractionPipeline::ExtractionPipeline(std::vector<FileJob> jobs, unsigned workers, std::size_t lookahead,
                                         ReaderFactory readers)
    : slots_(jobs.size()), readers_(readers ? std::move(readers) : ReaderFactory(&FileExtractor::OpenReader)) {
  // A JobSlot holds atomics and cannot be moved, so the vector gets its full size at once and only
  // the jobs move in. The slot pointers that workers hold stay valid.
  for (std::size_t i = 0; i < jobs.size(); ++i) slots_[i].job = std::move(jobs[i]);
  // With 8 workers and 3 jobs this gives 3 threads, with 0 workers and 5 jobs 1, and with no jobs
  // 0.
  const std::size_t threads = std::min<std::size_t>(std::max(workers, 1u), slots_.size());
  lookahead_ = lookahead > 0 ? lookahead : 2 * std::max<std::size_t>(threads, 1);
  try {
    // A worker may run before the constructor returns, so slots_ and lookahead_ must be complete
    // by here.
    for (std::size_t t = 0; t < threads; ++t) workers_.emplace_back([this] { RunWorker(); });
  } catch (const std::system_error&) {
    // Fewer workers only mean less speed; without any nothing would run.
    if (workers_.empty()) throw;
  }
}

ExtractionPipeline::~ExtractionPipeline() {
  Cancel();
  for (std::thread& worker : workers_) worker.join();
}

void ExtractionPipeline::Cancel() {
  {
    const std::lock_guard lock(mutex_);
    cancelled_.store(true, std::memory_order_relaxed);
  }
  workAvailable_.notify_all();
  // A consumer waiting for a job that will now never start must wake up.
  stageChanged_.notify_all();
}

// If nextToStart_ is 3 at the cancel, job 3 never starts, but job 2 was handed out and its worker
// still ends it.
bool ExtractionPipeline::NeverStarts(std::size_t i) const {
  return cancelled_.load(std::memory_order_relaxed) && i >= nextToStart_;
}

void ExtractionPipeline::RunWorker() {
  FileExtractor extractor;
  for (;;) {
    JobSlot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      // With lookahead_ 4 and consumed_ 2, jobs up to 5 may start; job 6 waits for the next
      // Advance.
      workAvailable_.wait(lock, [this] {
        return cancelled_.load(std::memory_order_relaxed) || nextToStart_ >= slots_.size() ||
               nextToStart_ < consumed_ + lookahead_;
      });
      if (cancelled_.load(std::memory_order_relaxed) || nextToStart_ >= slots_.size()) return;
      slot = &slots_[nextToStart_++];
    }
    RunJob(extractor, *slot);
  }
}

void ExtractionPipeline::SetStage(JobSlot& slot, JobStage stage) {
  {
    const std::lock_guard lock(mutex_);
    slot.stage = stage;
  }
  stageChanged_.notify_all();
}

void ExtractionPipeline::RunJob(FileExtractor& extractor, JobSlot& slot) {
  JobResult result;
  // Each way out of RunJob must call this once: for a job already handed out, Take waits for Ended
  // even after a cancel. Result and stage change under one lock, so whoever sees Ended finds the
  // result complete.
  const auto finish = [&] {
    {
      const std::lock_guard lock(mutex_);
      slot.result = std::move(result);
      slot.stage = JobStage::Ended;
    }
    stageChanged_.notify_all();
  };

  // When the existence check itself fails, exists returns false and the job is decoded.
  std::error_code ignored;
  if (slot.discarded.load(std::memory_order_relaxed) ||
      (!slot.job.skipWhenExists.empty() && std::filesystem::exists(slot.job.skipWhenExists, ignored))) {
    result.state = JobResult::JobState::NotDecoded;
    finish();
    return;
  }

  std::unique_ptr<AudioReader> reader;
  try {
    reader = readers_(slot.job.kind, slot.job.source);
    if (!reader) throw std::logic_error("the reader factory made no reader");
  } catch (...) {
    result.state = JobResult::JobState::ReaderFailed;
    result.error = std::current_exception();
    finish();
    return;
  }
  SetStage(slot, JobStage::Opened);

  try {
    result.extraction = extractor.Extract(
        *reader, [&slot](float p) { slot.progress.store(p, std::memory_order_relaxed); },
        [this, &slot] {
          return cancelled_.load(std::memory_order_relaxed) || slot.discarded.load(std::memory_order_relaxed);
        });
    result.state = result.extraction.cancelled ? JobResult::JobState::Cancelled : JobResult::JobState::Done;
  } catch (...) {
    // An exception never leaves a worker: the consumer reports it in order.
    result.state = JobResult::JobState::DecodeFailed;
    result.error = std::current_exception();
  }
  // The reader is destroyed before Ended is published, so it no longer uses the source when the
  // consumer moves on.
  reader.reset();
  finish();
}

void ExtractionPipeline::RequireNext(std::size_t i) const {
  const std::lock_guard lock(mutex_);
  if (i != consumed_ || i >= slots_.size()) {
    throw std::logic_error("ExtractionPipeline: jobs are taken one by one in order");
  }
}

bool ExtractionPipeline::WaitOpened(std::size_t i, std::chrono::milliseconds timeout) {
  RequireNext(i);
  std::unique_lock lock(mutex_);
  // True also for a job that a cancel kept from starting; Take then returns Cancelled for it at
  // once.
  return stageChanged_.wait_for(lock, timeout, [&] { return slots_[i].stage != JobStage::Pending || NeverStarts(i); });
}

bool ExtractionPipeline::WaitDone(std::size_t i, std::chrono::milliseconds timeout) {
  RequireNext(i);
  std::unique_lock lock(mutex_);
  return stageChanged_.wait_for(lock, timeout, [&] { return slots_[i].stage == JobStage::Ended || NeverStarts(i); });
}

float ExtractionPipeline::Progress(std::size_t i) const {
  RequireNext(i);
  return slots_[i].progress.load(std::memory_order_relaxed);
}

void ExtractionPipeline::Advance() {
  {
    const std::lock_guard lock(mutex_);
    ++consumed_;
  }
  workAvailable_.notify_all();
}

ExtractionPipeline::JobResult ExtractionPipeline::Take(std::size_t i) {
  RequireNext(i);
  JobResult result;
  {
    std::unique_lock lock(mutex_);
    stageChanged_.wait(lock, [&] { return slots_[i].stage == JobStage::Ended || NeverStarts(i); });
    if (slots_[i].stage == JobStage::Ended) {
      result = std::move(slots_[i].result);
    } else {
      result.state = JobResult::JobState::Cancelled;
    }
  }
  Advance();
  return result;
}

// A job not yet handed out keeps its place in the order: a worker still picks it up, and RunJob
// ends it as NotDecoded.
void ExtractionPipeline::Discard(std::size_t i) {
  RequireNext(i);
  slots_[i].discarded.store(true, std::memory_order_relaxed);
  Advance();
}

}  // namespace kaz
