#include "app/extraction_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/await_completion.h"
#include "common/report_file_error.h"
#include "create/clip_name.h"
#include "create/decode_error.h"
#include "create/extraction_pipeline.h"
#include "store/fingerprint_file.h"

namespace kaz {
namespace {

// How often the window thread looks at the worker of the running file: its
// progress, its end and the dialog's Cancel. Short, since a file's end is
// noticed only here and a batch of small files must not wait long for each.
constexpr std::chrono::milliseconds kPollInterval{10};

// 0 when `path` opens for reading, else the errno value. A folder opens on
// this system but is no file to read.
int TestReadAccess(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  }
  ::close(fd);
  return error;
}


bool ShowedDialog(ExtractionService::Outcome outcome) {
  return outcome == ExtractionService::Outcome::Created || outcome == ExtractionService::Outcome::DecodeFailed ||
         outcome == ExtractionService::Outcome::TooShort;
}

}  // namespace

// The batch in progress: its entries, where it got to, its decoding ahead.
struct ExtractionService::Batch {
  std::vector<BatchEntry> entries;
  bool reportUnsupported = false;
  std::unique_ptr<ExtractionPipeline> pipeline;
  std::size_t next = 0;
  std::size_t job = 0;
  std::vector<Outcome> outcomes;
  BatchDone done;
};

struct ExtractionService::Running {
  AudioFileKind kind = AudioFileKind::Wav;
  std::filesystem::path path;
  std::string fileName;
  std::string clipName;
  // The decoding: the batch's, or `own`.
  ExtractionPipeline* pipeline = nullptr;
  std::size_t job = 0;
  std::unique_ptr<ExtractionPipeline> own;
  bool opened = false;
  bool taken = false;
  // Cancel was pressed; the worker ends at its next block.
  bool cancelling = false;
  std::optional<WaitDialogScope> dialog;
  OutcomeDone done;
};

ExtractionService::ExtractionService(const Services& services, FingerprintLibrary& library,
                                     const SettingsModel& settings)
    : activity_(services.activity),
      clock_(services.clock),
      wait_(services.wait),
      messages_(services.messages),
      library_(library),
      settings_(settings),
      readers_(&FileExtractor::OpenReader),
      turns_(std::make_unique<QObject>()) {
  poll_.setInterval(kPollInterval);
  QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Poll(); });
}

void ExtractionService::SetReaderFactory(ReaderFactory readers) {
  readers_ = readers ? std::move(readers) : ReaderFactory(&FileExtractor::OpenReader);
}

ExtractionService::~ExtractionService() {
  poll_.stop();
  turns_.reset();
  // A running decode is cancelled and its worker joined by the pipeline.
  running_.reset();
}

void ExtractionService::Post(const std::string& text, ActivityKind kind) {
  activity_.PostActivity(text, kind, clock_.Now());
}

void ExtractionService::ClearStatusText() {
  if (hooks_.clearStatusText) hooks_.clearStatusText();
}

bool ExtractionService::FolderMissing(const QString& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(LocalPath(folder), error)) {
    return false;
  }
  messages_.ShowMessage("Error: Could not find folder \"" + folder.toStdString() + "\".");
  return true;
}

ExtractionService::Outcome ExtractionService::ExtractFromWav(const std::filesystem::path& path) {
  return ExtractFromAudioFile(AudioFileKind::Wav, path);
}

ExtractionService::Outcome ExtractionService::ExtractFromMp3(const std::filesystem::path& path) {
  return ExtractFromAudioFile(AudioFileKind::Mp3, path);
}

ExtractionService::Outcome ExtractionService::ExtractFromAudioFile(AudioFileKind kind,
                                                                   const std::filesystem::path& path) {
  Outcome outcome = Outcome::Aborted;
  AwaitCompletion([&](std::function<void()> done) {
    StartExtraction(kind, path, [&outcome, done = std::move(done)](Outcome result) {
      outcome = result;
      done();
    });
  });
  return outcome;
}

void ExtractionService::StartExtraction(AudioFileKind kind, const std::filesystem::path& path, OutcomeDone done) {
  StartFile(kind, path, nullptr, 0, std::move(done));
}

std::optional<ExtractionService::Outcome> ExtractionService::RunChecks(AudioFileKind kind,
                                                                      const std::filesystem::path& path,
                                                                      std::string& clipName) {
  const std::string fileName = path.filename().string();
  const std::string kindName = AudioFileKindName(kind);

  if (!library_.MemoryGuard(FingerprintLibrary::kGuardExtractFile)) return Outcome::Refused;
  if (FolderMissing(settings_.fingerprintFolder)) return Outcome::Refused;

  if (const int error = TestReadAccess(path)) {
    ReportFileError(activity_, clock_, path.string(), kindName + " file", error);
    return Outcome::Unreadable;
  }

  try {
    clipName = ClipNameOf(kind, path);
  } catch (const std::exception&) {
    // A file too short or too damaged to hold its tag is this file's fault
    // alone: say which file it is and let a batch go on.
    Post("\"" + fileName + "\" has errors. No fingerprint created", ActivityKind::Error);
    return Outcome::NameUnreadable;
  }

  if (!library_.SongList().CheckNotInMemory(clipName, path.string())) return Outcome::AlreadyInMemory;

  const std::filesystem::path target = settings_.FingerprintFileOf(clipName);
  std::error_code existsError;
  if (std::filesystem::exists(target, existsError)) {
    // Extraction never overwrites a fingerprint file; it loads it.
    Post("Fingerprint of \"" + fileName + "\" has already been calculated", ActivityKind::Attention);
    try {
      library_.LoadFingerprintFile(target);
    } catch (const std::exception& e) {
      Post(e.what(), ActivityKind::Error);
    }
    return Outcome::AlreadyCalculated;
  }
  return std::nullopt;
}

void ExtractionService::StartFile(AudioFileKind kind, const std::filesystem::path& path,
                                  ExtractionPipeline* pipeline, std::size_t job, OutcomeDone done) {
  if (running_) throw std::logic_error("ExtractionService: an extraction runs already");
  auto run = std::make_unique<Running>();
  run->kind = kind;
  run->path = path;
  run->fileName = path.filename().string();
  run->pipeline = pipeline;
  run->job = job;
  run->done = std::move(done);
  running_ = std::move(run);
  try {
    if (const std::optional<Outcome> early = RunChecks(kind, path, running_->clipName)) {
      EndFile(*early);
      return;
    }
    Post("Extracting fingerprint from \"" + running_->fileName + "\"", ActivityKind::Information);
    if (!running_->pipeline) {
      running_->own = std::make_unique<ExtractionPipeline>(
          std::vector<ExtractionPipeline::FileJob>{{kind, path, {}}}, 1, 1, readers_);
      running_->pipeline = running_->own.get();
      running_->job = 0;
    }
  } catch (const std::exception& e) {
    // Anything not foreseen by the steps (running out of memory, no thread
    // to be had) is reported rather than left to end the program.
    Post(e.what(), ActivityKind::Error);
    EndFile(Outcome::Aborted);
    return;
  }
  Poll();
  if (running_) poll_.start();
}

void ExtractionService::Poll() {
  if (!running_) {
    poll_.stop();
    return;
  }
  try {
    PollSteps(*running_);
  } catch (const std::exception& e) {
    Post(e.what(), ActivityKind::Error);
    EndFile(Outcome::Aborted);
  }
}

void ExtractionService::PollSteps(Running& run) {
  using JobState = ExtractionPipeline::JobResult::JobState;
  ExtractionPipeline& pipeline = *run.pipeline;
  if (!run.opened) {
    if (!pipeline.WaitOpened(run.job, std::chrono::milliseconds(0))) return;
    if (pipeline.WaitDone(run.job, std::chrono::milliseconds(0))) {
      ExtractionPipeline::JobResult result = pipeline.Take(run.job);
      run.taken = true;
      if (result.state == JobState::ReaderFailed) {
        try {
          std::rethrow_exception(result.error);
        } catch (const std::exception& e) {
          Post(e.what(), ActivityKind::Attention);
        }
        EndFile(Outcome::ReaderFailed);
        return;
      }
      if (result.state == JobState::NotDecoded) {
        // The batch's worker found the target, which has gone since: the
        // file is decoded after all, by a worker of its own.
        run.own = std::make_unique<ExtractionPipeline>(
            std::vector<ExtractionPipeline::FileJob>{{run.kind, run.path, {}}}, 1, 1, readers_);
        run.pipeline = run.own.get();
        run.job = 0;
        run.taken = false;
        return;
      }
      run.opened = true;
      run.dialog.emplace(wait_, "Decoding \"" + run.fileName + "\"...");
      EndFile(FinishDecoded(run, std::move(result)));
      return;
    }
    run.opened = true;
    run.dialog.emplace(wait_, "Decoding \"" + run.fileName + "\"...");
  }
  if (!pipeline.WaitDone(run.job, std::chrono::milliseconds(0))) {
    if (run.cancelling) return;
    wait_.SetProgress(pipeline.Progress(run.job));
    // The worker ends at its next block and reports the file cancelled.
    if (wait_.IsCancelled()) {
      run.cancelling = true;
      pipeline.Cancel();
    }
    return;
  }
  ExtractionPipeline::JobResult result = pipeline.Take(run.job);
  run.taken = true;
  EndFile(FinishDecoded(run, std::move(result)));
}

ExtractionService::Outcome ExtractionService::FinishDecoded(Running& run, ExtractionPipeline::JobResult result) {
  using JobState = ExtractionPipeline::JobResult::JobState;
  if (run.cancelling || result.state == JobState::Cancelled || result.state == JobState::NotDecoded) {
    return Outcome::Cancelled;
  }
  if (result.state == JobState::DecodeFailed || result.state == JobState::ReaderFailed) {
    std::uint64_t blocks = 0;
    try {
      std::rethrow_exception(result.error);
    } catch (const DecodeError& e) {
      blocks = e.BlocksRead();
    } catch (const std::exception&) {
    }
    // The compressed kinds report as MP3 files do: by name once a few
    // blocks had come, as a decoding error of the kind before that.
    if (run.kind == AudioFileKind::Wav) {
      Post("An error occurred while deconding the wav file. ", ActivityKind::Error);
    } else if (blocks > 2) {
      Post("\"" + run.fileName + "\" has errors. No fingerprint created", ActivityKind::Error);
    } else {
      Post("An error occurred while decoding the " + std::string(AudioFileKindName(run.kind)) + " file. ",
           ActivityKind::Error);
    }
    ClearStatusText();
    return Outcome::DecodeFailed;
  }

  ClearStatusText();
  FileExtractor::ExtractionResult& extraction = result.extraction;
  if (extraction.fingerprint->KeyCount() == 0) {
    // Under a key's window of audio, or only silence: a fingerprint of no
    // keys would match nothing and list as 0:00.
    run.dialog->Close();
    Post("\"" + run.fileName + "\" is too short to take a fingerprint", ActivityKind::Attention);
    return Outcome::TooShort;
  }
  try {
    const std::filesystem::path target = settings_.FingerprintFileOf(run.clipName);
    WriteFingerprintFile(*extraction.fingerprint, run.clipName, target);
    extraction.fingerprint.reset();
    // The engine pauses only here, while the fingerprint enters the memory.
    library_.LoadFingerprintFile(target);
  } catch (const std::exception& e) {
    run.dialog->Close();
    Post(e.what(), ActivityKind::Error);
    return Outcome::Aborted;
  }
  return Outcome::Created;
}

void ExtractionService::EndFile(Outcome outcome) {
  poll_.stop();
  std::unique_ptr<Running> run = std::move(running_);
  if (!run) return;
  // The batch's decoding moves past this file whether it was needed or not.
  if (!run->own && run->pipeline && !run->taken) run->pipeline->Discard(run->job);
  OutcomeDone done = std::move(run->done);
  // The dialog closes and an own worker is joined before the caller goes on.
  run.reset();
  done(outcome);
}

void ExtractionService::StartExtractFile(const std::filesystem::path& path, Done done) {
  if (!library_.MemoryGuard(FingerprintLibrary::kGuardExtractMenu)) return done();
  const std::optional<AudioFileKind> kind = AudioFileKindOf(path.string());
  if (!kind) {
    Post(kOnlySupportedAudioFiles, ActivityKind::Attention);
    return done();
  }
  StartExtraction(*kind, path, [this, done = std::move(done)](Outcome) mutable {
    library_.StartOptimizeIndex(true, std::move(done));
  });
}

void ExtractionService::ExtractFile(const std::filesystem::path& path) {
  AwaitCompletion([&](std::function<void()> done) { StartExtractFile(path, std::move(done)); });
}

void ExtractionService::StartExtractBatchFolder(Done done) {
  if (!library_.MemoryGuard(FingerprintLibrary::kGuardBatchExtract)) return done();
  if (wait_.IsShowing()) {
    messages_.ShowMessage("There are currently other tasks running");
    return done();
  }
  if (FolderMissing(settings_.fingerprintFolder) || FolderMissing(settings_.batchFolder)) return done();

  const std::filesystem::path folder = LocalPath(settings_.batchFolder);
  std::vector<BatchEntry> entries;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    entries.push_back({it->path(), AudioFileKindOf(it->path().filename().string())});
  }
  if (error) {
    // The folder vanished or cannot be read since it was found.
    messages_.ShowMessage("Error: Could not find folder \"" + settings_.batchFolder.toStdString() + "\".");
    return done();
  }
  std::sort(entries.begin(), entries.end(), [](const BatchEntry& a, const BatchEntry& b) {
    return a.path.filename().native() < b.path.filename().native();
  });
  StartBatch(std::move(entries), 1, false, [this, done = std::move(done)](std::vector<Outcome>) mutable {
    library_.StartOptimizeIndex(true, std::move(done));
  });
}

void ExtractionService::ExtractBatchFolder() {
  AwaitCompletion([&](std::function<void()> done) { StartExtractBatchFolder(std::move(done)); });
}

void ExtractionService::StartExtractFiles(const std::vector<std::filesystem::path>& paths, unsigned workers,
                                          BatchDone done) {
  if (FolderMissing(settings_.fingerprintFolder)) return done({});
  std::vector<BatchEntry> entries;
  entries.reserve(paths.size());
  for (const std::filesystem::path& path : paths) entries.push_back({path, AudioFileKindOf(path.string())});
  StartBatch(std::move(entries), workers, true, [this, done = std::move(done)](std::vector<Outcome> outcomes) mutable {
    library_.StartOptimizeIndex(true, [done = std::move(done), outcomes = std::move(outcomes)]() mutable {
      done(std::move(outcomes));
    });
  });
}

std::vector<ExtractionService::Outcome> ExtractionService::ExtractFiles(const std::vector<std::filesystem::path>& paths,
                                                                        unsigned workers) {
  std::vector<Outcome> outcomes;
  AwaitCompletion([&](std::function<void()> done) {
    StartExtractFiles(paths, workers, [&outcomes, done = std::move(done)](std::vector<Outcome> result) {
      outcomes = std::move(result);
      done();
    });
  });
  return outcomes;
}

void ExtractionService::StartBatch(std::vector<BatchEntry> entries, unsigned workers, bool reportUnsupported,
                                   BatchDone done) {
  auto batch = std::make_shared<Batch>();
  batch->reportUnsupported = reportUnsupported;
  batch->done = std::move(done);
  const auto audioFiles = static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const BatchEntry& e) { return e.kind.has_value(); }));
  if (workers > 1 && audioFiles > 1) {
    std::vector<ExtractionPipeline::FileJob> jobs;
    jobs.reserve(audioFiles);
    for (const BatchEntry& entry : entries) {
      if (!entry.kind) continue;
      ExtractionPipeline::FileJob job{*entry.kind, entry.path, {}};
      // A file whose fingerprint exists now will be loaded, not decoded.
      // Should its clip name not be readable, the file's turn reports that.
      try {
        job.skipWhenExists = settings_.FingerprintFileOf(ClipNameOf(*entry.kind, entry.path));
      } catch (const std::exception&) {
      }
      jobs.push_back(std::move(job));
    }
    try {
      batch->pipeline = std::make_unique<ExtractionPipeline>(std::move(jobs), workers, 0, readers_);
    } catch (const std::system_error&) {
      // No threads to be had for decoding ahead: each file gets its own.
    }
  }
  batch->entries = std::move(entries);
  NextInBatch(batch);
}

void ExtractionService::NextInBatch(const std::shared_ptr<Batch>& batch) {
  while (batch->next < batch->entries.size() && !batch->entries[batch->next].kind) {
    if (batch->reportUnsupported) {
      Post(kOnlySupportedAudioFiles, ActivityKind::Attention);
      batch->outcomes.push_back(Outcome::Unsupported);
    }
    ++batch->next;
  }
  if (batch->next >= batch->entries.size()) {
    batch->pipeline.reset();
    BatchDone done = std::move(batch->done);
    done(std::move(batch->outcomes));
    return;
  }
  const BatchEntry& entry = batch->entries[batch->next++];
  ExtractionPipeline* const pipeline = batch->pipeline.get();
  const std::size_t job = pipeline ? batch->job++ : 0;
  StartFile(*entry.kind, entry.path, pipeline, job, [this, batch](Outcome outcome) {
    batch->outcomes.push_back(outcome);
    // A Cancel pressed while the file was written still ends the batch.
    if (outcome == Outcome::Cancelled || outcome == Outcome::Aborted ||
        (ShowedDialog(outcome) && wait_.IsCancelled())) {
      batch->next = batch->entries.size();
      batch->pipeline.reset();
      BatchDone done = std::move(batch->done);
      done(std::move(batch->outcomes));
      return;
    }
    // The next file in the next turn of the event loop, not on this stack.
    QTimer::singleShot(0, turns_.get(), [this, batch] {
      try {
        NextInBatch(batch);
      } catch (const std::exception& e) {
        Post(e.what(), ActivityKind::Error);
        batch->pipeline.reset();
        BatchDone done = std::move(batch->done);
        if (done) done(std::move(batch->outcomes));
      }
    });
  });
}

}  // namespace kaz
