#include "app/fingerprint_library.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>
#include <utility>

#include "app/await_completion.h"
#include "create/audio_file_kind.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_file.h"
#include "store/huffman_container.h"

namespace kaz {
FingerprintLibrary::FingerprintLibrary(const Services& services, const SettingsModel& settings)
    : activity_(services.activity),
      clock_(services.clock),
      wait_(services.wait),
      messages_(services.messages),
      engine_(services.engine),
      memory_(services.memory),
      settings_(settings),
      list_(std::make_unique<FingerprintSlots>(services.activity, services.clock, services.clips, services.engine)),
      index_(std::make_unique<KeyIndexTable>()),
      sorter_(std::make_unique<BackgroundTask>()),
      turns_(std::make_unique<QObject>()) {}

FingerprintLibrary::~FingerprintLibrary() {
  // A reload's next turn and a sort's report must not reach a library that
  // is going; a running sort ends first.
  turns_.reset();
  sorter_.reset();
  const EnginePauseScope pause(engine_);
  index_.reset();
  list_.reset();
}

void FingerprintLibrary::Post(const std::string& text, ActivityKind kind) {
  activity_.PostActivity(text, kind, clock_.Now());
}

bool FingerprintLibrary::MemoryGuard(int id) {
  if (memory_.FreePhysicalBytes() > kMemoryGuardThreshold) return true;
  const DateTime now = clock_.Now();
  if (lastGuardMessage_) {
    // Whole milliseconds, so that a message exactly five seconds old counts
    // as five seconds despite the rounding of day fractions. A clock that
    // went back does not silence the guard.
    const long long ageMs = std::llround((now - *lastGuardMessage_) * kSecondsPerDay * 1000.0);
    if (ageMs >= 0 && ageMs <= static_cast<long long>(kMemoryGuardQuietSeconds * 1000.0)) return false;
  }
  const std::uint64_t usedMb = memory_.HeapBytesInUse() / 1048576;
  activity_.PostActivity("Action cancelled or ignored because you are running out of memory (id:" +
                             std::to_string(id) + ";" + std::to_string(usedMb) + "mb used)",
                         ActivityKind::Error, now);
  lastGuardMessage_ = now;
  return false;
}

std::shared_ptr<FingerprintData> FingerprintLibrary::ReadFile(const std::filesystem::path& path) {
  std::vector<std::uint8_t> record;
  try {
    record = DecompressFromFile(path);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    Post("\"" + path.filename().string() + "\" does not have the right file format", ActivityKind::Attention);
    return nullptr;
  }
  // A size that does not match the key count is raised to the caller.
  return std::make_shared<FingerprintData>(std::move(record));
}

int FingerprintLibrary::PrepareEntry(FingerprintData& fingerprint, const std::filesystem::path& path) {
  DecodeFingerprintKeys(fingerprint);
  const std::string pathText = path.string();
  if (!list_->CheckNotInMemory(fingerprint.Name(), pathText)) return -1;
  const int slot = list_->NewEntry(fingerprint.Flags() == kUnnamedFlags);
  if (slot < 0) return -1;
  try {
    list_->SetPath(slot, pathText);
  } catch (...) {
    DropEntry(slot);
    throw;
  }
  return slot;
}

void FingerprintLibrary::FinishEntry(int slot, std::shared_ptr<FingerprintData> fingerprint) {
  const bool named = fingerprint->Flags() != kUnnamedFlags;
  list_->StoreFingerprint(slot, std::move(fingerprint));
  if (named) list_->AddToList(slot);
}

void FingerprintLibrary::DropEntry(int slot) noexcept {
  try {
    index_->RemoveFingerprint(slot);
    list_->Remove(slot, false);
  } catch (...) {
    // Removing only releases memory; nothing is left to undo if it fails.
  }
}

int FingerprintLibrary::LoadFingerprintFile(const std::filesystem::path& path) {
  if (index_->Sorted()) return LoadAndMerge(path);
  if (!MemoryGuard(kGuardLoadFile)) return -1;
  std::shared_ptr<FingerprintData> fingerprint = ReadFile(path);
  if (!fingerprint) return -1;

  const EnginePauseScope pause(engine_);
  const int slot = PrepareEntry(*fingerprint, path);
  if (slot < 0) return -1;
  try {
    // Appended: the index stays unsorted until OptimizeIndex.
    fingerprint->AddToIndex(*index_, slot, 0);
    FinishEntry(slot, std::move(fingerprint));
  } catch (...) {
    DropEntry(slot);
    throw;
  }
  return slot;
}

int FingerprintLibrary::LoadAndMerge(const std::filesystem::path& path) {
  if (!MemoryGuard(kGuardMergeFile)) return -1;
  std::shared_ptr<FingerprintData> fingerprint = ReadFile(path);
  if (!fingerprint) return -1;

  const EnginePauseScope pause(engine_);
  const int slot = PrepareEntry(*fingerprint, path);
  if (slot < 0) return -1;
  try {
    if (index_->Sorted()) {
      // The file's own pairs, sorted and merged in linear time, keep the
      // global index sorted without sorting it again.
      KeyIndexTable own;
      fingerprint->AddToIndex(own, slot, 0);
      own.Merge(*index_);
    } else {
      // Merging needs a sorted target; an unsorted index waits for
      // OptimizeIndex anyway.
      fingerprint->AddToIndex(*index_, slot, 0);
    }
    FinishEntry(slot, std::move(fingerprint));
  } catch (...) {
    DropEntry(slot);
    throw;
  }
  return slot;
}

std::optional<std::vector<std::filesystem::path>> FingerprintLibrary::ListFingerprintFiles(
    const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  std::vector<std::filesystem::path> files;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    const std::string name = it->path().filename().string();
    if (UpperCaseExtension(name) != ".KAF") continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    files.push_back(it->path());
  }
  if (error) return std::nullopt;
  // Directory order differs between file systems and runs; name order makes
  // which of two equally named fingerprints wins, and the slot numbers, the
  // same every time.
  std::sort(files.begin(), files.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.filename().native() < b.filename().native();
  });
  return files;
}

// A reload in progress: the engine paused throughout, the dialog, the files
// and how far it got.
struct FingerprintLibrary::Reload {
  Reload(IEnginePause& engine) : pause(engine) {}
  EnginePauseScope pause;
  std::optional<WaitDialogScope> dialog;
  std::vector<std::filesystem::path> files;
  int done = 0;
  int namedBefore = 0;
  Done finished;
};

void FingerprintLibrary::LoadAllFingerprints() {
  AwaitCompletion([this](Done done) { StartLoadAllFingerprints(std::move(done)); });
}

void FingerprintLibrary::StartLoadAllFingerprints(Done done, ReloadMode mode) {
  if (!MemoryGuard(kGuardReloadAll)) return done();
  if (wait_.IsShowing()) {
    messages_.ShowMessage("There are currently other tasks running");
    return done();
  }
  const std::string folderText = settings_.fingerprintFolder.toStdString();
  const std::filesystem::path folder = settings_.FingerprintFolderPath();
  const auto folderMissing = [&] {
    const std::string text = "Error: Could not find folder \"" + folderText + "\".";
    // Asked for by the user, a box; at the start, when nobody asked yet, a line.
    if (mode == ReloadMode::KeepLoaded) {
      Post(text, ActivityKind::Attention);
    } else {
      messages_.ShowMessage(text);
    }
    done();
  };
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return folderMissing();

  auto reload = std::make_shared<Reload>(engine_);
  if (mode == ReloadMode::ReplaceNamed && list_->NamedCount() > 0) ClearFingerprintMemory();

  std::optional<std::vector<std::filesystem::path>> files = ListFingerprintFiles(folder);
  // The folder vanished or cannot be read since it was found.
  if (!files) return folderMissing();
  if (files->empty()) {
    Post("The fingerprinting folder does not contain any fingerprints", ActivityKind::Attention);
    return done();
  }
  reload->files = std::move(*files);
  reload->finished = std::move(done);
  reload->dialog.emplace(wait_, "Reading fingerprints from hard disk...");
  // Many files: append every file's pairs and sort once at the end, which
  // beats merging each file into an ever larger index.
  if (static_cast<int>(reload->files.size()) > kMergeFileLimit) index_->MarkUnsorted();
  reload->namedBefore = list_->NamedCount();
  ReloadStep(reload);
}

void FingerprintLibrary::ReloadStep(const std::shared_ptr<Reload>& reload) {
  const int n = static_cast<int>(reload->files.size());
  try {
    LoadFingerprintFile(reload->files[static_cast<std::size_t>(reload->done)]);
  } catch (const std::exception& e) {
    Post(e.what(), ActivityKind::Information);
  }
  ++reload->done;
  if (reload->done % kProgressEvery == 0) wait_.SetProgress(static_cast<double>(reload->done) / n);
  // The guard comes last so that it speaks only when a further file is
  // actually refused.
  if (reload->done >= n || wait_.IsCancelled() || !MemoryGuard(kGuardReloadNextFile)) {
    FinishReload(reload);
    return;
  }
  // The next file in the next turn: the window paints and sees a Cancel
  // meanwhile, and nothing else changes the memory (one job at a time).
  QTimer::singleShot(0, turns_.get(), [this, reload] {
    try {
      ReloadStep(reload);
    } catch (const std::exception& e) {
      // Reporting failed as well (out of memory): end the reload.
      Post(e.what(), ActivityKind::Error);
      reload->dialog.reset();
      Done finished = std::move(reload->finished);
      if (finished) finished();
    }
  });
}

void FingerprintLibrary::FinishReload(const std::shared_ptr<Reload>& reload) {
  reload->dialog->Close();
  const int loaded = list_->NamedCount() - reload->namedBefore;
  Post(loaded == 1 ? std::string("1 fingerprint was loaded into memory")
                   : std::to_string(loaded) + " fingerprints were loaded into memory",
       ActivityKind::Information);
  // The sort pauses the engine itself; the reload's pause ends with the
  // reload object, once the sort has begun.
  Done finished = std::move(reload->finished);
  StartOptimizeIndex(true, [reload, finished = std::move(finished)]() mutable {
    Done call = std::move(finished);
    call();
  });
}

void FingerprintLibrary::ClearFingerprintMemory() {
  const EnginePauseScope pause(engine_);
  // Made before anything goes, so that a failed allocation changes nothing.
  auto fresh = std::make_unique<KeyIndexTable>();
  index_ = std::move(fresh);
  list_->ClearNamed();
  Post("Memory cleared", ActivityKind::Information);
}

void FingerprintLibrary::RemoveFingerprint(int slot) {
  if (list_->Entry(slot) == nullptr) return;
  const EnginePauseScope pause(engine_);
  index_->RemoveFingerprint(slot);
  list_->Remove(slot, true);
}

void FingerprintLibrary::OptimizeIndex(bool showProgress) {
  AwaitCompletion([this, showProgress](Done done) { StartOptimizeIndex(showProgress, std::move(done)); });
}

void FingerprintLibrary::StartOptimizeIndex(bool showProgress, Done done) {
  if (index_->Sorted()) return done();
  // Held until the sort is over, on every way out: the engine reads the
  // index, and the dialog belongs to the sort.
  struct Sorting {
    explicit Sorting(IEnginePause& engine) : pause(engine) {}
    EnginePauseScope pause;
    std::optional<WaitDialogScope> dialog;
  };
  auto sorting = std::make_shared<Sorting>(engine_);
  if (showProgress) {
    sorting->dialog.emplace(wait_, "Optimizing database...");
    // The sort cannot be stopped half-way: the index would be unusable.
    wait_.SetCancelEnabled(false);
    wait_.SetProgress(1.0);
  }
  KeyIndexTable* const index = index_.get();
  index->SetSortYield(hooks_.sortYield, hooks_.sortYieldInterval);
  auto finish = [this, index, showProgress, sorting, done = std::move(done)](const std::string& error) mutable {
    index->SetSortYield(nullptr);
    if (!error.empty()) Post("Error optimizing. Some fingerprints might not work", ActivityKind::Error);
    if (showProgress) {
      wait_.SetCancelEnabled(true);
      sorting->dialog->Close();
      if (hooks_.clearStatusText) hooks_.clearStatusText();
    }
    sorting.reset();
    done();
  };
  try {
    sorter_->Start([index] { index->Sort(); }, finish);
  } catch (const std::system_error& e) {
    // No thread to be had: the index stays as it is, as after a failed sort.
    finish(e.what());
  }
}

}  // namespace kaz
