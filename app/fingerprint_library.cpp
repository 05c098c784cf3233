#include "app/fingerprint_library.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>
#include <utility>

#include "create/audio_file_kind.h"
#include "store/huffman_container.h"
#include "store/fingerprint_file.h"
#include "store/song_server.h"

namespace kaz {
FingerprintLibrary::FingerprintLibrary(const Services& services, const SettingsModel& settings)
    : activity_(services.activity),
      clock_(services.clock),
      wait_(services.wait),
      messages_(services.messages),
      engine_(services.engine),
      memory_(services.memory),
      settings_(settings),
      list_(std::make_unique<TSongList>(services.activity, services.clock, services.clips, services.engine)),
      index_(std::make_unique<TMediumDB>()) {}

FingerprintLibrary::~FingerprintLibrary() {
  const EnginePauseScope pause(engine_);
  index_.reset();
  list_.reset();
}

void FingerprintLibrary::Post(const std::string& text, ActivityKind kind) {
  activity_.PostActivity(text, kind, clock_.Now());
}

bool FingerprintLibrary::MemoryGuard(int id) {
  if (memory_.FreePhysicalBytes() > kMemoryGuardThreshold) return true;
  const TDateTime now = clock_.Now();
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

std::shared_ptr<TSongServer> FingerprintLibrary::ReadFile(const std::filesystem::path& path) {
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
  return std::make_shared<TSongServer>(std::move(record));
}

int FingerprintLibrary::PrepareEntry(TSongServer& fingerprint, const std::filesystem::path& path) {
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

void FingerprintLibrary::FinishEntry(int slot, std::shared_ptr<TSongServer> fingerprint) {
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
  std::shared_ptr<TSongServer> fingerprint = ReadFile(path);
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
  std::shared_ptr<TSongServer> fingerprint = ReadFile(path);
  if (!fingerprint) return -1;

  const EnginePauseScope pause(engine_);
  const int slot = PrepareEntry(*fingerprint, path);
  if (slot < 0) return -1;
  try {
    if (index_->Sorted()) {
      // The file's own pairs, sorted and merged in linear time, keep the
      // global index sorted without sorting it again.
      TMediumDB own;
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

void FingerprintLibrary::LoadAllFingerprints() {
  if (!MemoryGuard(kGuardReloadAll)) return;
  if (wait_.IsShowing()) {
    messages_.ShowMessage("There are currently other tasks running");
    return;
  }
  const std::string folderText = settings_.fingerprintFolder.toStdString();
  const std::filesystem::path folder = settings_.FingerprintFolderPath();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    messages_.ShowMessage("Error: Could not find folder \"" + folderText + "\".");
    return;
  }

  const EnginePauseScope pause(engine_);
  if (list_->NamedCount() > 0) ClearFingerprintMemory();

  const std::optional<std::vector<std::filesystem::path>> files = ListFingerprintFiles(folder);
  if (!files) {
    // The folder vanished or cannot be read since it was found.
    messages_.ShowMessage("Error: Could not find folder \"" + folderText + "\".");
    return;
  }
  const int n = static_cast<int>(files->size());
  if (n == 0) {
    Post("The fingerprinting folder does not contain any fingerprints", ActivityKind::Attention);
    return;
  }

  WaitDialogScope dialog(wait_, "Reading fingerprints from hard disk...");
  // Many files: append every file's pairs and sort once at the end, which
  // beats merging each file into an ever larger index.
  if (n > kMergeFileLimit) index_->MarkUnsorted();
  const int namedBefore = list_->NamedCount();
  int done = 0;
  for (;;) {
    try {
      LoadFingerprintFile((*files)[done]);
    } catch (const std::exception& e) {
      Post(e.what(), ActivityKind::Information);
    }
    ++done;
    if (done % kProgressEvery == 0) wait_.SetProgress(static_cast<double>(done) / n);
    // The guard comes last so that it speaks only when a further file is
    // actually refused.
    if (done >= n || wait_.IsCancelled() || !MemoryGuard(kGuardReloadNextFile)) break;
  }
  dialog.Close();

  const int loaded = list_->NamedCount() - namedBefore;
  Post(loaded == 1 ? std::string("1 fingerprint was loaded into memory")
                   : std::to_string(loaded) + " fingerprints were loaded into memory",
       ActivityKind::Information);
  OptimizeIndex(true);
}

void FingerprintLibrary::ClearFingerprintMemory() {
  const EnginePauseScope pause(engine_);
  // Made before anything goes, so that a failed allocation changes nothing.
  auto fresh = std::make_unique<TMediumDB>();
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
  if (index_->Sorted()) return;
  const EnginePauseScope pause(engine_);
  std::optional<WaitDialogScope> dialog;
  if (showProgress) {
    if (hooks_.processEvents) hooks_.processEvents();
    dialog.emplace(wait_, "Optimizing database...");
    // The sort cannot be stopped half-way: the index would be unusable.
    wait_.SetCancelEnabled(false);
    wait_.SetProgress(1.0);
  }
  index_->SetSortYield(hooks_.processEvents, hooks_.sortYieldInterval);
  try {
    index_->Sort();
  } catch (const std::exception&) {
    Post("Error optimizing. Some fingerprints might not work", ActivityKind::Error);
  }
  index_->SetSortYield(nullptr);
  if (showProgress) {
    wait_.SetCancelEnabled(true);
    dialog->Close();
    if (hooks_.clearStatusText) hooks_.clearStatusText();
  }
}

}  // namespace kaz
