#pragma once
// ExtractionPipeline: decodes a list of audio files on several worker
// threads ahead of a consumer that takes the results one by one, in list
// order.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "create/audio_file_kind.h"
#include "create/file_extractor.h"

namespace kaz {

// The workers decode speculatively: the consumer still decides, file by
// file and in order, whether a file is to be made at all, and either takes
// its result or discards it. Because every file is keyed from a reset
// generator, a result is the same whichever worker made it and whenever.
//
// Each worker owns a FileExtractor. Jobs are handed out in list order, and
// a worker starts job i only while i < (jobs taken or discarded) + lookahead,
// so at most `lookahead` results wait in memory.
//
// Thread rules: the consumer (one thread) calls every public member; the
// workers touch only the job slots, under the mutex. Cancel stops handing out
// jobs and makes running jobs end as cancelled at their next block. The
// destructor cancels and joins the workers.
class ExtractionPipeline {
 public:
  struct FileJob {
    AudioFileKind kind = AudioFileKind::Wav;
    std::filesystem::path source;
    // When this file exists as a worker picks the job up, the job is not
    // decoded (the consumer will load that file instead); empty: always
    // decode.
    std::filesystem::path skipWhenExists;
  };

  struct JobResult {
    enum class JobState {
      NotDecoded,    // skipWhenExists existed, or the job was discarded
      ReaderFailed,  // `error` holds the reader's exception
      DecodeFailed,  // `error` holds an DecodeError (or another exception)
      Cancelled,
      Done,  // `extraction` holds the fingerprint
    };
    JobState state = JobState::NotDecoded;
    std::exception_ptr error;
    FileExtractor::ExtractionResult extraction;
  };

  // Starts min(workers, jobs) worker threads (at least one when there are
  // jobs). lookahead 0 means twice the number of workers. The readers come
  // from `readers` (FileExtractor::OpenReader when empty), which is called
  // on the worker threads and must allow that. Raises std::system_error when
  // no thread can be started.
  ExtractionPipeline(std::vector<FileJob> jobs, unsigned workers, std::size_t lookahead = 0, ReaderFactory readers = {});
  ~ExtractionPipeline();
  ExtractionPipeline(const ExtractionPipeline&) = delete;
  ExtractionPipeline& operator=(const ExtractionPipeline&) = delete;

  unsigned WorkerCount() const { return static_cast<unsigned>(workers_.size()); }

  // The calls below concern job i, which must be the next job not yet taken
  // or discarded (std::logic_error otherwise).

  // Waits up to `timeout` until job i has its reader or has ended (the
  // reader failed, it was not decoded, ...). True when that is so.
  bool WaitOpened(std::size_t i, std::chrono::milliseconds timeout);
  // Waits up to `timeout` until job i has ended. True when it has.
  bool WaitDone(std::size_t i, std::chrono::milliseconds timeout);
  // The reader's progress (0..1) of job i.
  float Progress(std::size_t i) const;
  // Job i's result; waits for it to end (a job that a cancel kept from
  // starting ends as Cancelled). Moves on to job i + 1.
  JobResult Take(std::size_t i);
  // Drops job i without waiting: a running decode of it is cancelled, a job
  // not started is never started. Moves on to job i + 1.
  void Discard(std::size_t i);

  // No further job is started; running jobs end as cancelled.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  enum class JobStage { Pending, Opened, Ended };
  struct JobSlot {
    FileJob job;
    // Written by the job's worker, read by the consumer for display only.
    std::atomic<float> progress{0.0f};
    // Set by the consumer (Discard); the worker's cancel check reads it.
    std::atomic<bool> discarded{false};
    // Guarded by mutex_.
    JobStage stage = JobStage::Pending;
    // Guarded by mutex_; complete once stage is Ended.
    JobResult result;
  };

  void RunWorker();
  void RunJob(FileExtractor& extractor, JobSlot& slot);
  void SetStage(JobSlot& slot, JobStage stage);
  void RequireNext(std::size_t i) const;
  // Under mutex_: job i was not handed out before the cancel, so it never will be.
  bool NeverStarts(std::size_t i) const;
  void Advance();

  std::vector<JobSlot> slots_;
  std::size_t lookahead_ = 0;
  ReaderFactory readers_;

  mutable std::mutex mutex_;
  // Workers wait here for a job they may start.
  std::condition_variable workAvailable_;
  // The consumer waits here for a stage change.
  std::condition_variable stageChanged_;
  // Guarded by mutex_: the next job to hand out, and the number of jobs the
  // consumer has taken or discarded (also the consumer's next job).
  std::size_t nextToStart_ = 0;
  std::size_t consumed_ = 0;
  // Set under mutex_ (so that waiting workers see it), read without it by
  // the workers' cancel checks.
  std::atomic<bool> cancelled_{false};

  std::vector<std::thread> workers_;
};

}  // namespace kaz
