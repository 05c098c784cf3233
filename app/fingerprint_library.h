#pragma once
// FingerprintLibrary: the fingerprint memory together with the global key
// index, and the workflows that fill and empty them — loading one file,
// reloading the whole fingerprint folder, clearing, removing, sorting the
// index after bulk loading, and the memory guard in front of memory-hungry
// work.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/background_task.h"
#include "app/memory_status.h"
#include "app/settings_model.h"
#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/engine_pause.h"
#include "common/iwait_dialog.h"
#include "common/message_box.h"
#include "common/sound_clips_view.h"
#include "engine/fingerprint_memory.h"
#include "store/fingerprint_slots.h"
#include "store/hit_records.h"
#include "store/key_index_table.h"

namespace kaz {

// Thread rules: window thread only. The engine thread reads SongList() and
// KeyIndex() while it runs; every change to them is made here inside an
// EnginePauseScope. Clearing the memory replaces the key index object, so the
// engine must fetch KeyIndex() afresh for every round of steps rather than
// keep a reference across pauses.
//
// Long work runs without a nested event loop: StartLoadAllFingerprints loads
// one file per turn of the event loop, StartOptimizeIndex sorts on a worker
// thread (the engine paused, since it reads the index), and each calls its
// `done` on the window thread when it is over. While one of them runs, no
// other member that changes the memory or the index may be called: the
// program's JobQueue runs such work one job at a time. The synchronous
// LoadAllFingerprints and OptimizeIndex wait for their Start... with a local
// event loop and are for the top level only (AwaitCompletion).
//
// Failures: messages for the user go to the activity sink (kinds 2, 3 and
// 4) or the message box as each workflow states; only LoadFingerprintFile
// and LoadAndMerge raise, with "Wrong header in fingerprint." (StoreError) for a
// record whose size does not match its key count, and std::bad_alloc.
class FingerprintLibrary : public IFingerprintMemory {
 public:
  // Free physical memory at or below this refuses memory-hungry actions.
  static constexpr std::uint64_t kMemoryGuardThreshold = 16777216;
  // Seconds during which a further refusal says nothing.
  static constexpr double kMemoryGuardQuietSeconds = 5.0;
  // Folders with more files than this are appended unsorted and sorted once;
  // up to this many, each file is merged into the sorted index.
  static constexpr int kMergeFileLimit = 48;
  // Folder loading updates the progress bar after this many files.
  static constexpr int kProgressEvery = 7;

  // Memory guard ids: each caller passes its own number, which the refusal
  // message shows.
  enum GuardId : int {
    kGuardMergeFile = 2,
    kGuardLoadFile = 3,
    kGuardExtractMenu = 4,
    kGuardExtractFile = 6,
    kGuardReloadAll = 7,
    kGuardReloadNextFile = 8,
    kGuardBatchExtract = 9,
    kGuardDroppedFiles = 10,
  };

  // The front end's services. All must outlive the library.
  struct Services {
    IActivitySink& activity;
    const IClock& clock;
    IWaitDialog& wait;
    IMessageBox& messages;
    ISoundClipsView& clips;
    IEnginePause& engine;
    const IMemoryStatus& memory;
  };

  // What the window lets the library do while it works for a long time.
  struct UiHooks {
    // Clears the main window's status text after sorting.
    std::function<void()> clearStatusText;
    // Called on the sorting thread between pages of a long sort, at most
    // every sortYieldInterval; an exception from it abandons the sort (tests
    // play a failing sort with it). May be empty.
    std::function<void()> sortYield;
    std::chrono::milliseconds sortYieldInterval = KeyIndexTable::kDefaultYieldInterval;
  };
  // Called on the window thread when a started workflow is over.
  using Done = std::function<void()>;

  // settings supplies the fingerprint folder; it must outlive the library.
  // The memory starts empty and the index empty and sorted.
  FingerprintLibrary(const Services& services, const SettingsModel& settings);
  ~FingerprintLibrary() override;
  FingerprintLibrary(const FingerprintLibrary&) = delete;
  FingerprintLibrary& operator=(const FingerprintLibrary&) = delete;

  void SetUiHooks(UiHooks hooks) { hooks_ = std::move(hooks); }
  // See FingerprintSlots::SetHitRecords.
  void SetHitRecords(IHitRecords* hitRecords) { list_->SetHitRecords(hitRecords); }

  // Loads one fingerprint file into memory and appends its keys to the index
  // (or runs LoadAndMerge while the index is sorted). A damaged or unreadable
  // file posts "\"<file name>\" does not have the right file format" (kind
  // 3); a duplicate name posts a "Skipping" message; full slots post "Too
  // many fingerprints". Returns the slot, or −1 when the file was not loaded.
  int LoadFingerprintFile(const std::filesystem::path& path);

  // As LoadFingerprintFile for a sorted index: the file's pairs are merged
  // into it, so it stays sorted. Returns the slot, or −1.
  int LoadAndMerge(const std::filesystem::path& path);

  // "Re&load all fingerprints from harddisk": empties the named part of the
  // memory and loads every *.kaf file (any case) of the fingerprint folder,
  // in the order of their names (byte order), then sorts the index. The
  // engine stays paused until the files are loaded; the files are read one
  // per turn of the event loop, so the window stays responsive and a Cancel
  // of the dialog is seen between files.
  //
  // KeepLoaded (the start-up's "Load all fingerprints at start"): nothing is
  // emptied first, so a fingerprint loaded already stays and its copy in the
  // folder is skipped; a folder that cannot be read is an attention line
  // rather than a message box.
  enum class ReloadMode { ReplaceNamed, KeepLoaded };
  void StartLoadAllFingerprints(Done done, ReloadMode mode = ReloadMode::ReplaceNamed);
  // StartLoadAllFingerprints, waited for (top level only).
  void LoadAllFingerprints();

  // The *.kaf files (any case) of `folder`, sorted by name; nullopt when the
  // folder cannot be listed.
  static std::optional<std::vector<std::filesystem::path>> ListFingerprintFiles(const std::filesystem::path& folder);

  // "Clear &fingerprint memory": a new empty index, every named fingerprint
  // out of memory, "Memory cleared" (kind 2). Unnamed fingerprints stay in
  // memory, but no longer in the index.
  void ClearFingerprintMemory();

  // Takes the fingerprint in `slot` out of the index and out of memory, and
  // drops the channels' hits of it. Nothing happens for a free slot.
  void RemoveFingerprint(int slot);

  // Sorts the key index when it is not sorted, showing "Optimizing
  // database..." when showProgress is set. A failure posts "Error
  // optimizing. Some fingerprints might not work" (kind 4); the index then
  // stays unsorted. The sort runs on a worker thread with the engine paused;
  // done follows on the window thread (at once when the index is sorted).
  void StartOptimizeIndex(bool showProgress, Done done);
  // StartOptimizeIndex, waited for (top level only).
  void OptimizeIndex(bool showProgress);

  // False when the free physical memory is 16 MB or less: the action with
  // this id is to be refused. A refusal posts the "running out of memory"
  // message (kind 4), at most once in five seconds.
  bool MemoryGuard(int id);

  // Defers the ordering of the key index to the next OptimizeIndex: the
  // files loaded until then are appended rather than merged (many files at
  // once).
  void MarkIndexUnsorted() { index_->MarkUnsorted(); }

  FingerprintSlots& SongList() { return *list_; }
  const FingerprintSlots& SongList() const override { return *list_; }
  const KeyIndexTable& KeyIndex() const override { return *index_; }

 private:
  // Reads and checks the file up to the point where memory changes; nullptr
  // after reporting a file that cannot be read.
  std::shared_ptr<FingerprintData> ReadFile(const std::filesystem::path& path);
  // The steps both loads share once the engine is paused: decode the keys,
  // check for duplicates, take a slot and store the path. −1 when the file
  // is not to be loaded.
  int PrepareEntry(FingerprintData& fingerprint, const std::filesystem::path& path);
  // Stores the fingerprint and lists a named one.
  void FinishEntry(int slot, std::shared_ptr<FingerprintData> fingerprint);
  // Undoes a half-made entry after a failure.
  void DropEntry(int slot) noexcept;
  void Post(const std::string& text, ActivityKind kind);
  struct Reload;
  // One file of a reload, then the next turn or the end.
  void ReloadStep(const std::shared_ptr<Reload>& reload);
  void FinishReload(const std::shared_ptr<Reload>& reload);

  IActivitySink& activity_;
  const IClock& clock_;
  IWaitDialog& wait_;
  IMessageBox& messages_;
  IEnginePause& engine_;
  const IMemoryStatus& memory_;
  const SettingsModel& settings_;
  UiHooks hooks_;

  std::unique_ptr<FingerprintSlots> list_;
  std::unique_ptr<KeyIndexTable> index_;
  // Time of the last refusal message of the memory guard.
  std::optional<DateTime> lastGuardMessage_;
  // Runs the sort; the destructor ends it first, before the index goes.
  std::unique_ptr<BackgroundTask> sorter_;
  // Carries the reload's turns; pending turns go with it.
  std::unique_ptr<QObject> turns_;
};

}  // namespace kaz
