#pragma once
// KeyCache: every key of the input of the last hours, for finding what the
// input plays again.
//
// Keys are numbered in the order they arrive (key number 0, 1, 2, …, never
// reused). The newest `capacity` keys are kept in a ring of 32-bit words;
// a key's time is implied by its number: each stretch of continuous input
// (from a start of listening on) has an anchor giving the date-time and the
// caller's stream sample of its first key, and key n of the stretch lies
// n · 128 samples after it.
//
// A key 0 takes no part: silence, keys outside the scheduled hours and keys
// of stretches recognised as a named fingerprint are stored as 0, keep their
// place in time and are never indexed nor matched.
//
// An index from key to the places it occurs: a table of chain heads by hash
// of the key, and per ring slot the number of the previous key of the same
// hash (hash chains as a dictionary coder keeps them). Both hold key numbers
// truncated to 32 bits; a chain is followed only while it leads to strictly
// older keys still in the ring, so entries of keys that left the ring are cut
// off without cleaning up. Memory: 8 bytes per key of capacity plus 2 bytes
// per key for the table — 24 hours of keys (7.4 million) take about 75 MB.
//
// Thread rules: one thread at a time; no internal locking.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/date_time.h"

namespace kaz {

class KeyCache {
 public:
  // Where a stretch of continuous input begins.
  struct Anchor {
    std::uint64_t number = 0;  // its first key
    DateTime time = 0;         // when that key was heard
    std::int64_t sample = 0;   // its place in the caller's stream, in samples
  };

  static constexpr int kHop = 128;
  static constexpr double kSampleRate = 11025.0;

  // capacity: how many keys are kept (at least 1). Throws std::bad_alloc.
  explicit KeyCache(std::size_t capacity);

  std::size_t Capacity() const noexcept { return keys_.size(); }

  // Begins a stretch of continuous input: the next key is heard at `time` at
  // sample `sample` of the caller's stream. Without any, the first key lies
  // at time 0 and sample 0.
  void StartStretch(DateTime time, std::int64_t sample);

  // Appends the next key (0: takes no part). The oldest key leaves when the
  // ring is full.
  void Append(std::uint32_t key);

  // The number the next key will get; the oldest number still held.
  std::uint64_t NextNumber() const noexcept { return next_; }
  std::uint64_t OldestNumber() const noexcept { return oldest_; }
  std::uint64_t Size() const noexcept { return next_ - oldest_; }
  bool Holds(std::uint64_t number) const noexcept { return number >= oldest_ && number < next_; }
  // The key of `number`, or 0 when it is not held.
  std::uint32_t Key(std::uint64_t number) const noexcept {
    return Holds(number) ? keys_[number % keys_.size()] : 0;
  }

  // Lets every key heard before `time` leave.
  void ExpireBefore(DateTime time);

  // When key `number` was heard, and where it lies in the caller's stream.
  DateTime TimeOf(std::uint64_t number) const;
  std::int64_t SampleOf(std::uint64_t number) const;

  // Calls found(number) for the held places of `key` that lie at or before
  // `latest`, newest first, for at most `limit` places, following at most
  // `steps` chain entries. Key 0 is never found.
  template <typename Found>
  void ForEachPlace(std::uint32_t key, std::uint64_t latest, int limit, int steps, Found found) const;

  // Everything held, for the cache file: the keys oldest first, the anchors
  // (oldest first; the first may lie before the oldest key).
  std::vector<std::uint32_t> HeldKeys() const;
  const std::vector<Anchor>& Anchors() const noexcept { return anchors_; }
  // Replaces the content: keys numbered from firstNumber on (the newest
  // `capacity` are kept) and their anchors. Throws std::invalid_argument when
  // the anchors are not in ascending order of number or none lies at or
  // before firstNumber (when there are keys).
  void Restore(std::uint64_t firstNumber, std::span<const std::uint32_t> keys, std::vector<Anchor> anchors);

  // Bytes held by the ring, the chains and the table.
  std::size_t MemoryBytes() const noexcept;

 private:
  static constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;
  std::size_t Bucket(std::uint32_t key) const noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B1u) >> hashShift_);
  }
  const Anchor* AnchorOf(std::uint64_t number) const;
  void DropOldAnchors();
  void Clear();

  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> previous_;  // per slot: the previous key number of the same hash
  std::vector<std::uint32_t> heads_;     // per hash: the newest key number
  int hashShift_ = 0;
  std::uint64_t next_ = 0;
  std::uint64_t oldest_ = 0;
  std::vector<Anchor> anchors_;
};

template <typename Found>
void KeyCache::ForEachPlace(std::uint32_t key, std::uint64_t latest, int limit, int steps, Found found) const {
  if (key == 0 || next_ == 0) return;
  const std::uint64_t newest = next_ - 1;
  std::uint32_t entry = heads_[Bucket(key)];
  std::uint64_t lastAge = 0;
  bool first = true;
  for (int step = 0; step < steps && limit > 0 && entry != kNoEntry; ++step) {
    const std::uint64_t age = static_cast<std::uint32_t>(static_cast<std::uint32_t>(newest) - entry);
    // Chains lead to ever older keys; anything else is a stale entry of a
    // slot that has been written again.
    if ((!first && age <= lastAge) || age > newest - oldest_) return;
    first = false;
    lastAge = age;
    const std::uint64_t number = newest - age;
    const std::size_t slot = number % keys_.size();
    if (number <= latest && keys_[slot] == key) {
      found(number);
      --limit;
    }
    entry = previous_[slot];
  }
}

}  // namespace kaz
