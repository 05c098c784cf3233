#pragma once
// FingerprintSlots: the fingerprint memory — every fingerprint the recognition can
// find, each in a numbered slot.
//
// Slots: named fingerprints (header flags not 2) live in even slots
// 0 … 32764, at most 16383 of them; unnamed fingerprints (flags exactly 2)
// live in odd slots 1 … 1023, at most 512. The limits follow from the key
// index value packing (store/index_value.h): the slot number is the
// fingerprint number packed into every index value. The slot array always
// has an even length and grows two slots at a time.
//
// Thread rules: window thread only, except that the engine thread reads
// SlotCount(), Entry() and the fingerprints while the engine runs. Every
// change of the slots is made inside an EnginePauseScope taken here (pauses
// nest, so callers that already hold the engine paused pay nothing).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/engine_pause.h"
#include "common/sound_clips_view.h"
#include "store/fingerprint_slot.h"
#include "store/hit_records.h"
#include "store/ifingerprint.h"

namespace kaz {

class FingerprintSlots {
 public:
  static constexpr int kMaxNamed = 16383;
  static constexpr int kMaxUnnamedSlot = 1023;
  static constexpr std::int64_t kFirstSerial = 1024;

  // The interfaces must outlive the list. Activity lines are posted with the
  // clock's time.
  FingerprintSlots(IActivitySink& activity, const IClock& clock, ISoundClipsView& clips, IEnginePause& engine);
  // Releases every entry with the engine paused.
  ~FingerprintSlots();
  FingerprintSlots(const FingerprintSlots&) = delete;
  FingerprintSlots& operator=(const FingerprintSlots&) = delete;

  // Where Remove and ClearNamed drop the channels' references to departing
  // fingerprints; nullptr (the default) while no channel exists. Not owned;
  // must outlive the list or be reset first.
  void SetHitRecords(IHitRecords* hitRecords) { hitRecords_ = hitRecords; }

  // A new entry in the first free slot of the kind's parity, appending two
  // slots when none is free and the kind's limit allows. The entry has no
  // path and no fingerprint, its slot number and the next serial. Returns the
  // slot, or −1 after posting "Too many fingerprints" (kind 4).
  int NewEntry(bool unnamed);

  // Precondition for the three below: the slot holds an entry; throws
  // std::out_of_range otherwise.
  // Stores the path (UTF-8, at most 255 characters kept).
  void SetPath(int slot, std::string_view path);
  // Stores the fingerprint and writes the entry's serial into its header.
  void StoreFingerprint(int slot, std::shared_ptr<IFingerprint> fingerprint);
  // Adds the slot's fingerprint to the "Sound clips" list (name and play
  // time) and sets the caption "Sound clips (%d)". Throws std::logic_error
  // when the entry has no fingerprint yet.
  void AddToList(int slot);

  // Takes one fingerprint out of memory: its list item goes, the channels'
  // hits of it are dropped when clearHits is set, the slot becomes free and
  // the caption is updated. Nothing happens for a free or unknown slot. The
  // caller has removed the fingerprint's pairs from the key index first.
  void Remove(int slot, bool clearHits);

  // Takes every named fingerprint out of memory and drops all channel hits;
  // the slot array is shortened to end after the last unnamed entry, the
  // list is emptied and captioned "Sound clips (0)".
  void ClearNamed();

  // The first slot, in slot order, whose fingerprint's name is exactly
  // `name` (UTF-8, case matters), or −1.
  int FindByName(std::string_view name) const;

  // True when no fingerprint named `name` is in memory. Otherwise posts one
  // of the two "Skipping" messages (kind 3) — the long one when the file name
  // parts of sourcePath and of the loaded entry's path differ, ignoring case —
  // and returns false.
  bool CheckNotInMemory(std::string_view name, std::string_view sourcePath);

  // Number of slots (free or not); always even.
  int SlotCount() const { return static_cast<int>(entries_.size()); }
  // The entry in `slot`, or nullptr for a free slot or a slot number outside
  // the array.
  const FingerprintSlot* Entry(int slot) const;
  int NamedCount() const { return namedCount_; }
  // Entries in odd slots.
  int UnnamedCount() const;
  // The serial the next entry gets.
  std::int64_t NextSerial() const { return nextSerial_; }

 private:
  FingerprintSlot& RequireEntry(int slot);
  int FindFreeSlot(bool unnamed) const;
  void Post(const std::string& text, ActivityKind kind);
  void UpdateCaption();

  IActivitySink& activity_;
  const IClock& clock_;
  ISoundClipsView& clips_;
  IEnginePause& engine_;
  IHitRecords* hitRecords_ = nullptr;

  std::vector<std::unique_ptr<FingerprintSlot>> entries_;
  std::int64_t nextSerial_ = kFirstSerial;
  int namedCount_ = 0;
};

}  // namespace kaz
