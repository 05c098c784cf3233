#pragma once
// KeyIndexTable: the key index. A table of (key, value) pairs, sorted by key for
// lookups, where each value packs a fingerprint number and the position of the
// key in that fingerprint (see store/index_value.h).
//
// Storage is paged: pair i lives in page i / 65536 at place i % 65536, and
// pages of 65536 pairs (512 KB) are added one at a time, so growing never
// moves existing pairs and millions of pairs need no single huge block.
//
// Thread rules: no lock is taken inside. Lookup is const and may run on the
// engine thread while nothing changes the index; every change (adding,
// merging, removing, sorting, replacing the index) happens on the window
// thread while the engine is paused.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "store/lookup_result.h"

namespace kaz {

struct IndexPair {
  std::uint32_t key;
  std::uint32_t value;
  friend bool operator==(const IndexPair&, const IndexPair&) = default;
};

class KeyIndexTable {
 public:
  static constexpr int kPagePairs = 65536;
  // Pages reserved by the constructor: room for 1048576 pairs.
  static constexpr int kInitialPages = 16;
  static constexpr auto kDefaultYieldInterval = std::chrono::milliseconds(100);

  // Empty and sorted, with kInitialPages pages. Pages are allocated without
  // being cleared, so untouched pages cost address space, not memory; that
  // keeps the temporary index made for every merged fingerprint cheap.
  // Throws std::bad_alloc.
  KeyIndexTable();
  KeyIndexTable(const KeyIndexTable&) = delete;
  KeyIndexTable& operator=(const KeyIndexTable&) = delete;
  KeyIndexTable(KeyIndexTable&&) noexcept = default;
  KeyIndexTable& operator=(KeyIndexTable&&) noexcept = default;
  ~KeyIndexTable() = default;

  // Pair access by index. Precondition: 0 <= i < Capacity(); a place that
  // was never written holds an unspecified pair. Put leaves the sorted flag
  // alone (the caller keeps the order if it matters) and makes lookups take
  // the slower path until the next Sort.
  IndexPair Get(int i) const { return Slot(i); }
  void Put(int i, IndexPair pair) {
    Slot(i) = pair;
    directory_.clear();
  }

  int Count() const { return count_; }
  // True when the pairs are in ascending (unsigned) key order.
  bool Sorted() const { return sorted_; }
  // For bulk loading: the next Sort sorts even if nothing was appended.
  void MarkUnsorted() {
    sorted_ = false;
    directory_.clear();
  }

  // Bytes held: the pages and the lookup directory.
  std::size_t MemoryBytes() const;

  // Number of pages × 65536.
  std::int64_t Capacity() const { return static_cast<std::int64_t>(pages_.size()) * kPagePairs; }
  // n <= 0 frees every page; otherwise the page count becomes (n − 1) / 65536 + 1,
  // allocating or freeing pages at the end. Pairs on freed pages are dropped
  // (Count shrinks to the new capacity; lookups then take the slower path
  // until the next Sort). On std::bad_alloc nothing changes.
  void SetCapacity(std::int64_t n);

  // Appends a pair (one page more when the index is full) and returns its
  // index; the index becomes unsorted. Throws std::bad_alloc, or
  // std::length_error when the count would pass 2^31 − 1; nothing changes then.
  int Add(IndexPair pair);
  // Add(key, packed value) unless key is 0 (silence, never indexed).
  void AddKey(std::uint32_t key, int fingerprintNumber, int position);

  // Removes every pair whose unpacked fingerprint number equals
  // fingerprintNumber, both taken as 16-bit numbers. The remaining pairs keep
  // their order, so the sorted flag stays as it is; no page is freed.
  void RemoveFingerprint(int fingerprintNumber);

  // Fills `result` with the values stored under `key`: first the pair the
  // binary search lands on, then the equal pairs after it, then the equal
  // pairs before it (nearest first); at most LookupResult::kCapacity values.
  // Key 0 gives count 0 without searching. Precondition: Sorted(); on an
  // unsorted index the answer is meaningless but memory-safe. No allocation.
  //
  // The binary search is the plain one over 0 … Count()−1 (its landing place
  // decides the order of the values), but a sorted index keeps a directory of
  // where each run of keys with the same top bits starts; every step of the
  // search whose midpoint lies outside the run of the wanted key's top bits
  // is decided from the directory without reading the pair, so a lookup
  // touches a few neighbouring pairs instead of one cache miss per step.
  void Lookup(std::uint32_t key, LookupResult& result) const;

  // Sorts by key (unsigned, ascending; equal keys in no particular order)
  // unless already sorted, and builds the lookup directory if it is missing
  // (one 4-byte entry per 8 to 16 pairs of a large index, so at most half a
  // byte per pair; if it cannot be allocated, lookups do without it).
  // Works in place with two scratch buffers of at most 65536 pairs (1 MB),
  // so sorting never needs a second copy of a large index. Throws
  // std::bad_alloc before anything moves; if the yield hook throws, the
  // exception passes on and the index holds the same pairs in an
  // unspecified order, still marked unsorted.
  void Sort();

  // Merges this index's pairs into `target`, which must be sorted and must
  // not be this index. This index is sorted first. Linear in the two counts;
  // target's sorted flag is left as it is and its lookup directory is kept
  // up to date. Throws std::bad_alloc or std::length_error before target
  // changes.
  void Merge(KeyIndexTable& target);

  // Frees every page: count 0, capacity 0, sorted.
  void Clear();

  // A long Sort calls `hook` (for example to process pending window
  // messages) whenever at least `interval` has passed since the sort began or
  // since the hook's last call. The clock is read only once per 65536 pairs
  // handled, so the hook costs nothing on short sorts. The hook must not use
  // this index; it may throw to abandon the sort (see Sort).
  void SetSortYield(std::function<void()> hook,
                    std::chrono::milliseconds interval = kDefaultYieldInterval);

 private:
  using Page = std::array<IndexPair, kPagePairs>;
  using PageList = std::vector<std::unique_ptr<Page>>;

  const IndexPair& Slot(int i) const {
    const auto u = static_cast<std::uint32_t>(i);
    return (*pages_[u / kPagePairs])[u % kPagePairs];
  }
  IndexPair& Slot(int i) {
    const auto u = static_cast<std::uint32_t>(i);
    return (*pages_[u / kPagePairs])[u % kPagePairs];
  }

  class Sorter;
  friend class Sorter;

  // Directory width in bits for `count` pairs: 8 to 16 pairs per entry once
  // the index is large.
  static int DirectoryBits(int count);
  void BuildDirectory();
  bool HasDirectory() const { return !directory_.empty(); }

  PageList pages_;
  int count_ = 0;
  bool sorted_ = true;
  // Only while sorted (empty otherwise): directory_[p] is the index of the
  // first pair whose key >> directoryShift_ is at least p, for
  // p = 0 … 2^(32 − directoryShift_); the last entry is Count().
  std::vector<std::uint32_t> directory_;
  int directoryShift_ = 32;
  std::function<void()> yieldHook_;
  std::chrono::milliseconds yieldInterval_ = kDefaultYieldInterval;
};

}  // namespace kaz
