#include "app/extraction_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "common/report_file_error.h"
#include "create/clip_name.h"
#include "create/decode_error.h"
#include "create/extraction_pipeline.h"
#include "store/fingerprint_file.h"

namespace kaz {
namespace {

// How often the calling thread looks at a worker's progress and the Cancel
// button while it waits for a file decoded in parallel.
constexpr std::chrono::milliseconds kPollInterval{40};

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

// Where the keys of one file come from: steps 8 (the reader) and 9-11 (the
// block loop) of a file's extraction.
class ExtractionService::DecodeSource {
 public:
  virtual ~DecodeSource() = default;
  // Raises the reader's own exceptions when it cannot be created.
  virtual void Open() = 0;
  // Raises EDecodeError (or another exception) when decoding fails.
  virtual TFileExtractor::TResult Decode() = 0;
};

// Decodes on the calling thread, the wait dialog showing every block's
// progress and being asked for a cancel after every block.
class ExtractionService::SequentialSource final : public DecodeSource {
 public:
  SequentialSource(TFileExtractor& extractor, const TReaderFactory& readers, IWaitDialog& wait, TAudioFileKind kind,
                   std::filesystem::path path)
      : extractor_(extractor), readers_(readers), wait_(wait), kind_(kind), path_(std::move(path)) {}
  void Open() override {
    reader_ = readers_(kind_, path_);
    if (!reader_) throw std::logic_error("the reader factory made no reader");
  }
  TFileExtractor::TResult Decode() override {
    return extractor_.Extract(
        *reader_, [this](float progress) { wait_.SetProgress(progress); }, [this] { return wait_.IsCancelled(); });
  }

 private:
  TFileExtractor& extractor_;
  const TReaderFactory& readers_;
  IWaitDialog& wait_;
  TAudioFileKind kind_;
  std::filesystem::path path_;
  std::unique_ptr<TAudioReader> reader_;
};

// Takes the keys of job `index` from the pipeline, showing the worker's
// progress and passing a cancel on to the pipeline. A job that the worker
// did not decode (its target existed then, but no longer) is decoded here.
class ExtractionService::PipelineSource final : public DecodeSource {
 public:
  PipelineSource(TExtractionPipeline& pipeline, std::size_t index, SequentialSource fallback, IWaitDialog& wait)
      : pipeline_(pipeline), index_(index), fallback_(std::move(fallback)), wait_(wait) {}

  void Open() override {
    while (!pipeline_.WaitOpened(index_, kPollInterval)) {
    }
    if (pipeline_.WaitDone(index_, std::chrono::milliseconds(0))) TakeResult();
    if (result_ && result_->state == TExtractionPipeline::TJobResult::EState::ReaderFailed) {
      std::rethrow_exception(result_->error);
    }
    if (result_ && result_->state == TExtractionPipeline::TJobResult::EState::NotDecoded) {
      useFallback_ = true;
      fallback_.Open();
    }
  }

  TFileExtractor::TResult Decode() override {
    if (useFallback_) return fallback_.Decode();
    bool cancelled = false;
    while (!result_ && !pipeline_.WaitDone(index_, kPollInterval)) {
      wait_.SetProgress(pipeline_.Progress(index_));
      if (wait_.IsCancelled()) {
        pipeline_.Cancel();
        cancelled = true;
        break;
      }
    }
    if (!result_) TakeResult();
    using EState = TExtractionPipeline::TJobResult::EState;
    if (cancelled || result_->state == EState::Cancelled) {
      return TFileExtractor::TResult{nullptr, result_->extraction.blocks, true};
    }
    if (result_->state == EState::DecodeFailed) std::rethrow_exception(result_->error);
    return std::move(result_->extraction);
  }

  // Lets the pipeline move past this job, whether or not it was needed.
  void Finish() {
    if (!result_) {
      pipeline_.Discard(index_);
      result_.emplace();
    }
  }

 private:
  void TakeResult() { result_ = pipeline_.Take(index_); }

  TExtractionPipeline& pipeline_;
  std::size_t index_;
  SequentialSource fallback_;
  IWaitDialog& wait_;
  std::optional<TExtractionPipeline::TJobResult> result_;
  bool useFallback_ = false;
};

ExtractionService::ExtractionService(const Services& services, FingerprintLibrary& library,
                                     const SettingsModel& settings)
    : activity_(services.activity),
      clock_(services.clock),
      wait_(services.wait),
      messages_(services.messages),
      engine_(services.engine),
      library_(library),
      settings_(settings),
      readers_(&TFileExtractor::OpenReader),
      extractor_(std::make_unique<TFileExtractor>()) {}

void ExtractionService::SetReaderFactory(TReaderFactory readers) {
  readers_ = readers ? std::move(readers) : TReaderFactory(&TFileExtractor::OpenReader);
}

ExtractionService::~ExtractionService() = default;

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
  return Extract(TAudioFileKind::Wav, path);
}

ExtractionService::Outcome ExtractionService::ExtractFromMp3(const std::filesystem::path& path) {
  return Extract(TAudioFileKind::Mp3, path);
}

ExtractionService::Outcome ExtractionService::ExtractFromAudioFile(TAudioFileKind kind,
                                                                   const std::filesystem::path& path) {
  return Extract(kind, path);
}

ExtractionService::Outcome ExtractionService::Extract(TAudioFileKind kind, const std::filesystem::path& path) {
  SequentialSource source(*extractor_, readers_, wait_, kind, path);
  return RunWorkflow(kind, path, source);
}

ExtractionService::Outcome ExtractionService::RunWorkflow(TAudioFileKind kind, const std::filesystem::path& path,
                                                          DecodeSource& source) {
  try {
    return RunSteps(kind, path, source);
  } catch (const std::exception& e) {
    // Anything not foreseen by the steps (running out of memory, say) is
    // reported rather than left to end the program; the pause and the
    // dialog were released on the way out.
    Post(e.what(), ActivityKind::Error);
    return Outcome::Aborted;
  }
}

ExtractionService::Outcome ExtractionService::RunSteps(TAudioFileKind kind, const std::filesystem::path& path,
                                                       DecodeSource& source) {
  const std::string fileName = path.filename().string();
  const std::string kindName = AudioFileKindName(kind);

  if (!library_.MemoryGuard(FingerprintLibrary::kGuardExtractFile)) return Outcome::Refused;
  if (FolderMissing(settings_.fingerprintFolder)) return Outcome::Refused;

  if (const int error = TestReadAccess(path)) {
    ReportFileError(activity_, clock_, path.string(), kindName + " file", error);
    return Outcome::Unreadable;
  }

  std::string clipName;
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

  const EnginePauseScope pause(engine_);
  Post("Extracting fingerprint from \"" + fileName + "\"", ActivityKind::Information);

  try {
    source.Open();
  } catch (const std::exception& e) {
    Post(e.what(), ActivityKind::Attention);
    return Outcome::ReaderFailed;
  }

  WaitDialogScope dialog(wait_, "Decoding \"" + fileName + "\"...");
  TFileExtractor::TResult result;
  try {
    result = source.Decode();
  } catch (const std::exception& e) {
    const auto* decodeError = dynamic_cast<const EDecodeError*>(&e);
    const std::uint64_t blocks = decodeError != nullptr ? decodeError->BlocksRead() : 0;
    // The compressed kinds report as MP3 files do: by name once a few
    // blocks had come, as a decoding error of the kind before that.
    if (kind == TAudioFileKind::Wav) {
      Post("An error occurred while deconding the wav file. ", ActivityKind::Error);
    } else if (blocks > 2) {
      Post("\"" + fileName + "\" has errors. No fingerprint created", ActivityKind::Error);
    } else {
      Post("An error occurred while decoding the " + kindName + " file. ", ActivityKind::Error);
    }
    ClearStatusText();
    return Outcome::DecodeFailed;
  }
  if (result.cancelled) return Outcome::Cancelled;

  ClearStatusText();
  if (result.fingerprint->KeyCount() == 0) {
    // Under a key's window of audio, or only silence: a fingerprint of no
    // keys would match nothing and list as 0:00.
    dialog.Close();
    Post("\"" + fileName + "\" is too short to take a fingerprint", ActivityKind::Attention);
    return Outcome::TooShort;
  }
  try {
    WriteFingerprintFile(*result.fingerprint, clipName, target);
    result.fingerprint.reset();
    library_.LoadFingerprintFile(target);
  } catch (const std::exception& e) {
    dialog.Close();
    Post(e.what(), ActivityKind::Error);
    return Outcome::Aborted;
  }
  return Outcome::Created;
}

void ExtractionService::ExtractFile(const std::filesystem::path& path) {
  if (!library_.MemoryGuard(FingerprintLibrary::kGuardExtractMenu)) return;
  const EnginePauseScope pause(engine_);
  const std::optional<TAudioFileKind> kind = AudioFileKindOf(path.string());
  if (!kind) {
    Post(kOnlySupportedAudioFiles, ActivityKind::Attention);
    return;
  }
  Extract(*kind, path);
  library_.OptimizeIndex(true);
}

void ExtractionService::ExtractBatchFolder() {
  if (!library_.MemoryGuard(FingerprintLibrary::kGuardBatchExtract)) return;
  if (wait_.IsShowing()) {
    messages_.ShowMessage("There are currently other tasks running");
    return;
  }
  if (FolderMissing(settings_.fingerprintFolder) || FolderMissing(settings_.batchFolder)) return;

  const EnginePauseScope pause(engine_);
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
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const BatchEntry& a, const BatchEntry& b) {
    return a.path.filename().native() < b.path.filename().native();
  });
  RunBatch(entries, 1, false);
  library_.OptimizeIndex(true);
}

std::vector<ExtractionService::Outcome> ExtractionService::ExtractFiles(const std::vector<std::filesystem::path>& paths,
                                                                        unsigned workers) {
  if (FolderMissing(settings_.fingerprintFolder)) return {};
  const EnginePauseScope pause(engine_);
  std::vector<BatchEntry> entries;
  entries.reserve(paths.size());
  for (const std::filesystem::path& path : paths) entries.push_back({path, AudioFileKindOf(path.string())});
  std::vector<Outcome> outcomes = RunBatch(entries, workers, true);
  library_.OptimizeIndex(true);
  return outcomes;
}

std::vector<ExtractionService::Outcome> ExtractionService::RunBatch(const std::vector<BatchEntry>& entries,
                                                                    unsigned workers, bool reportUnsupported) {
  std::unique_ptr<TExtractionPipeline> pipeline;
  const auto audioFiles = static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const BatchEntry& e) { return e.kind.has_value(); }));
  if (workers > 1 && audioFiles > 1) {
    std::vector<TExtractionPipeline::TJob> jobs;
    jobs.reserve(audioFiles);
    for (const BatchEntry& entry : entries) {
      if (!entry.kind) continue;
      TExtractionPipeline::TJob job{*entry.kind, entry.path, {}};
      // A file whose fingerprint exists now will be loaded, not decoded.
      // Should its clip name not be readable, the file's turn reports that.
      try {
        job.skipWhenExists = settings_.FingerprintFileOf(ClipNameOf(*entry.kind, entry.path));
      } catch (const std::exception&) {
      }
      jobs.push_back(std::move(job));
    }
    try {
      pipeline = std::make_unique<TExtractionPipeline>(std::move(jobs), workers, 0, readers_);
    } catch (const std::system_error&) {
      // No thread to be had: the files are decoded here, one after the other.
    }
  }

  std::vector<Outcome> outcomes;
  std::size_t job = 0;
  for (const BatchEntry& entry : entries) {
    if (!entry.kind) {
      if (reportUnsupported) {
        Post(kOnlySupportedAudioFiles, ActivityKind::Attention);
        outcomes.push_back(Outcome::Unsupported);
      }
      continue;
    }
    Outcome outcome;
    if (pipeline) {
      PipelineSource source(*pipeline, job++, SequentialSource(*extractor_, readers_, wait_, *entry.kind, entry.path),
                            wait_);
      outcome = RunWorkflow(*entry.kind, entry.path, source);
      source.Finish();
    } else {
      outcome = Extract(*entry.kind, entry.path);
    }
    outcomes.push_back(outcome);
    // A Cancel pressed while the file was written still ends the batch.
    if (outcome == Outcome::Cancelled || outcome == Outcome::Aborted ||
        (ShowedDialog(outcome) && wait_.IsCancelled())) {
      break;
    }
  }
  return outcomes;
}

}  // namespace kaz
