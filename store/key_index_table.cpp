#include "store/key_index_table.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <new>
#include <stdexcept>
#include <utility>

#include "store/index_value.h"

namespace kaz {
namespace {

using Clock = std::chrono::steady_clock;

// Pages hold pairs that are always written before they are read, so they are
// not cleared: clearing 512 KB per page would dominate a small temporary index.
template <typename Page>
std::unique_ptr<Page> NewPage() {
  return std::make_unique_for_overwrite<Page>();
}

// Calls the yield hook once the interval has passed. The clock is read only
// after every kStepsPerCheck steps of work, so short sorts never read it.
class YieldTimer {
 public:
  static constexpr std::uint64_t kStepsPerCheck = 65536;

  YieldTimer(const std::function<void()>& hook, std::chrono::milliseconds interval)
      : hook_(hook), interval_(interval), last_(Clock::now()) {}

  // Called only where the pairs form a complete permutation, so that a hook
  // that throws leaves no pair lost or doubled.
  void Steps(std::uint64_t n) {
    steps_ += n;
    if (steps_ < kStepsPerCheck || !hook_) {
      return;
    }
    steps_ = 0;
    if (Clock::now() - last_ >= interval_) {
      hook_();
      last_ = Clock::now();
    }
  }

 private:
  const std::function<void()>& hook_;
  std::chrono::milliseconds interval_;
  Clock::time_point last_;
  std::uint64_t steps_ = 0;
};

constexpr int kDigitBits = 8;
constexpr int kBuckets = 1 << kDigitBits;
constexpr int kTopDigit = 3;
// Ranges up to this size are sorted in the scratch buffers, where they stay
// in cache; larger ones are split in place by their leading digit first.
constexpr std::uint32_t kBufferedPairs = 65536;
constexpr std::uint32_t kInsertionSortPairs = 32;

constexpr std::uint32_t Digit(std::uint32_t key, int digit) { return (key >> (kDigitBits * digit)) & (kBuckets - 1); }

}  // namespace

KeyIndexTable::KeyIndexTable() { SetCapacity(static_cast<std::int64_t>(kInitialPages) * kPagePairs); }

void KeyIndexTable::SetCapacity(std::int64_t n) {
  if (n <= 0) {
    pages_.clear();
    count_ = 0;
    directory_.clear();
    return;
  }
  const auto want = static_cast<std::size_t>((n - 1) / kPagePairs + 1);
  if (want <= pages_.size()) {
    pages_.resize(want);
    if (count_ > Capacity()) {
      count_ = static_cast<int>(Capacity());
      directory_.clear();
    }
    return;
  }
  const std::size_t before = pages_.size();
  pages_.reserve(want);
  try {
    while (pages_.size() < want) {
      pages_.push_back(NewPage<Page>());
    }
  } catch (...) {
    pages_.resize(before);
    throw;
  }
}

int KeyIndexTable::Add(IndexPair pair) {
  if (count_ == INT_MAX) {
    throw std::length_error("Key index full");
  }
  if (count_ == Capacity()) {
    pages_.push_back(NewPage<Page>());
  }
  Slot(count_) = pair;
  sorted_ = false;
  directory_.clear();
  return count_++;
}

void KeyIndexTable::AddKey(std::uint32_t key, int fingerprintNumber, int position) {
  if (key != 0) {
    Add({key, PackIndexValue(fingerprintNumber, position)});
  }
}

void KeyIndexTable::RemoveFingerprint(int fingerprintNumber) {
  const auto wanted = static_cast<std::uint16_t>(fingerprintNumber);
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    const IndexPair pair = Slot(i);
    if (static_cast<std::uint16_t>(UnpackFingerprint(pair.value)) != wanted) {
      Slot(kept++) = pair;
    }
  }
  count_ = kept;
  if (sorted_) {
    BuildDirectory();
  }
}

void KeyIndexTable::Lookup(std::uint32_t key, LookupResult& result) const {
  result.count = 0;
  if (key == 0) {
    return;
  }
  // Only pairs in runStart … runEnd−1 can hold the key; without a directory
  // that is the whole table.
  int runStart = 0;
  int runEnd = count_;
  if (HasDirectory()) {
    const std::size_t prefix = key >> directoryShift_;
    runStart = static_cast<int>(directory_[prefix]);
    runEnd = static_cast<int>(directory_[prefix + 1]);
    if (runStart == runEnd) {
      return;
    }
    // The search will read pairs of this run only, which is a cache line or
    // two: have both ends on their way while the steps before it are worked out.
    __builtin_prefetch(&Slot(runStart));
    __builtin_prefetch(&Slot(runEnd - 1));
  }
  int lo = 0;
  int hi = count_ - 1;
  int mid = 0;
  bool found = false;
  while (lo <= hi) {
    // Same midpoint as (lo + hi) / 2 without overflowing for large counts;
    // the order of the collected values depends on where the search lands.
    mid = lo + (hi - lo) / 2;
    // Before the run every key is smaller, after it every key is larger.
    if (mid < runStart) {
      lo = mid + 1;
      continue;
    }
    if (mid >= runEnd) {
      hi = mid - 1;
      continue;
    }
    const std::uint32_t k = Slot(mid).key;
    if (k == key) {
      found = true;
      break;
    }
    if (key < k) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  if (!found) {
    return;
  }
  int n = 0;
  result.values[n++] = Slot(mid).value;
  for (int i = mid + 1; i < runEnd && n < LookupResult::kCapacity && Slot(i).key == key; ++i) {
    result.values[n++] = Slot(i).value;
  }
  for (int i = mid - 1; i >= runStart && n < LookupResult::kCapacity && Slot(i).key == key; --i) {
    result.values[n++] = Slot(i).value;
  }
  result.count = static_cast<std::uint16_t>(n);
}

int KeyIndexTable::DirectoryBits(int count) {
  return std::clamp(static_cast<int>(std::bit_width(static_cast<std::uint32_t>(count))) - 4, 1, 24);
}

void KeyIndexTable::BuildDirectory() {
  directory_.clear();
  const int bits = DirectoryBits(count_);
  const int shift = 32 - bits;
  std::vector<std::uint32_t> directory;
  try {
    directory.resize((std::size_t{1} << bits) + 1);
  } catch (const std::bad_alloc&) {
    // The directory only speeds lookups up; they work without it.
    return;
  }
  std::size_t next = 0;
  std::uint32_t i = 0;
  for (std::size_t p = 0; i < static_cast<std::uint32_t>(count_); ++p) {
    const std::uint32_t len = std::min<std::uint32_t>(kPagePairs, static_cast<std::uint32_t>(count_) - i);
    const IndexPair* pairs = pages_[p]->data();
    for (std::uint32_t j = 0; j < len; ++j, ++i) {
      const std::size_t prefix = pairs[j].key >> shift;
      while (next <= prefix) {
        directory[next++] = i;
      }
    }
  }
  std::fill(directory.begin() + static_cast<std::ptrdiff_t>(next), directory.end(), i);
  directory_ = std::move(directory);
  directoryShift_ = shift;
}

std::size_t KeyIndexTable::MemoryBytes() const {
  return pages_.size() * sizeof(Page) + directory_.capacity() * sizeof(std::uint32_t);
}

// Radix sort on the key, 8 bits per digit, that needs no second copy of
// the index: ranges larger than a buffer are split in place by their most
// significant digit not yet used (American flag sort: cycles of swaps move
// each pair into its bucket), and each range that fits a buffer is copied
// out, finished by least-significant-digit passes between the two buffers,
// and copied back. A digit that all keys of a range share costs no pass.
class KeyIndexTable::Sorter {
 public:
  Sorter(KeyIndexTable& index, std::uint32_t n)
      : pages_(index.pages_),
        capacity_(std::min(n, kBufferedPairs)),
        a_(std::make_unique_for_overwrite<IndexPair[]>(capacity_)),
        b_(std::make_unique_for_overwrite<IndexPair[]>(capacity_)),
        yield_(index.yieldHook_, index.yieldInterval_) {}

  void Sort(std::uint32_t lo, std::uint32_t n, int digit) {
    for (;;) {
      if (n <= 1) {
        return;
      }
      if (n <= capacity_) {
        SortBuffered(lo, n, digit);
        return;
      }
      std::array<std::uint32_t, kBuckets> count{};
      ForEachChunk(lo, n, [&](IndexPair* p, std::uint32_t len) {
        for (std::uint32_t j = 0; j < len; ++j) {
          ++count[Digit(p[j].key, digit)];
        }
        yield_.Steps(len);
      });
      if (count[Digit(At(lo).key, digit)] != n) {
        Distribute(lo, digit, count);
        if (digit > 0) {
          std::uint32_t start = lo;
          for (const std::uint32_t c : count) {
            Sort(start, c, digit - 1);
            start += c;
          }
        }
        return;
      }
      // Every key of the range has this digit: go on with the next one.
      if (digit == 0) {
        return;
      }
      --digit;
    }
  }

 private:
  IndexPair& At(std::uint32_t i) { return (*pages_[i / kPagePairs])[i % kPagePairs]; }

  // Calls f(pointer, length) for the pieces of lo … lo+n−1 that lie in one page each.
  template <typename F>
  void ForEachChunk(std::uint32_t lo, std::uint32_t n, F&& f) {
    while (n > 0) {
      const std::uint32_t offset = lo % kPagePairs;
      const std::uint32_t len = std::min(n, kPagePairs - offset);
      f(pages_[lo / kPagePairs]->data() + offset, len);
      lo += len;
      n -= len;
    }
  }

  // Moves every pair of the range into the bucket of its digit, in place.
  void Distribute(std::uint32_t lo, int digit, const std::array<std::uint32_t, kBuckets>& count) {
    std::array<std::uint32_t, kBuckets> head{};
    std::array<std::uint32_t, kBuckets> end{};
    std::uint32_t start = lo;
    for (int b = 0; b < kBuckets; ++b) {
      head[b] = start;
      start += count[b];
      end[b] = start;
    }
    for (std::uint32_t b = 0; b < kBuckets; ++b) {
      while (head[b] < end[b]) {
        IndexPair inHand = At(head[b]);
        std::uint32_t d = Digit(inHand.key, digit);
        std::uint32_t moved = 1;
        // Follow the cycle: the pair in hand goes to the next free place of
        // its bucket and the pair found there is taken up, until one belongs
        // to bucket b.
        while (d != b) {
          std::swap(inHand, At(head[d]++));
          d = Digit(inHand.key, digit);
          ++moved;
        }
        At(head[b]++) = inHand;
        yield_.Steps(moved);
      }
    }
  }

  void SortBuffered(std::uint32_t lo, std::uint32_t n, int digit) {
    IndexPair* src = a_.get();
    IndexPair* dst = b_.get();
    std::uint32_t filled = 0;
    ForEachChunk(lo, n, [&](IndexPair* p, std::uint32_t len) {
      std::copy_n(p, len, src + filled);
      filled += len;
    });
    if (n <= kInsertionSortPairs) {
      for (std::uint32_t i = 1; i < n; ++i) {
        const IndexPair x = src[i];
        std::uint32_t j = i;
        for (; j > 0 && src[j - 1].key > x.key; --j) {
          src[j] = src[j - 1];
        }
        src[j] = x;
      }
    } else {
      std::array<std::array<std::uint32_t, kBuckets>, kTopDigit + 1> count{};
      for (std::uint32_t i = 0; i < n; ++i) {
        for (int d = 0; d <= digit; ++d) {
          ++count[d][Digit(src[i].key, d)];
        }
      }
      for (int d = 0; d <= digit; ++d) {
        if (count[d][Digit(src[0].key, d)] == n) {
          continue;
        }
        std::array<std::uint32_t, kBuckets> next{};
        std::uint32_t sum = 0;
        for (int b = 0; b < kBuckets; ++b) {
          next[b] = sum;
          sum += count[d][b];
        }
        for (std::uint32_t i = 0; i < n; ++i) {
          dst[next[Digit(src[i].key, d)]++] = src[i];
        }
        std::swap(src, dst);
      }
    }
    filled = 0;
    ForEachChunk(lo, n, [&](IndexPair* p, std::uint32_t len) {
      std::copy_n(src + filled, len, p);
      filled += len;
    });
    yield_.Steps(n);
  }

  PageList& pages_;
  std::uint32_t capacity_;
  std::unique_ptr<IndexPair[]> a_;
  std::unique_ptr<IndexPair[]> b_;
  YieldTimer yield_;
};

void KeyIndexTable::Sort() {
  if (!sorted_ && count_ > 1) {
    const auto n = static_cast<std::uint32_t>(count_);
    Sorter(*this, n).Sort(0, n, kTopDigit);
  }
  sorted_ = true;
  if (!HasDirectory()) {
    BuildDirectory();
  }
}

void KeyIndexTable::Merge(KeyIndexTable& target) {
  if (&target == this) {
    throw std::invalid_argument("An index cannot be merged into itself");
  }
  Sort();
  const std::int64_t total = static_cast<std::int64_t>(target.count_) + count_;
  if (total > INT_MAX) {
    throw std::length_error("Key index full");
  }
  target.SetCapacity(total);
  // From the back, so that target pairs only ever move to higher places that
  // are free already. A finished side counts as key 0, below every stored key.
  int w = static_cast<int>(total);
  int s = count_ - 1;
  int t = target.count_ - 1;
  while (w > 0) {
    while (s >= 0 && w > 0 && Slot(s).key >= (t >= 0 ? target.Slot(t).key : 0U)) {
      target.Slot(--w) = Slot(s--);
    }
    while (t >= 0 && w > 0 && target.Slot(t).key >= (s >= 0 ? Slot(s).key : 0U)) {
      target.Slot(--w) = target.Slot(t--);
    }
  }
  target.count_ = static_cast<int>(total);
  if (!target.sorted_) {
    return;
  }
  if (target.HasDirectory() && 32 - DirectoryBits(target.count_) == target.directoryShift_) {
    // Each directory entry moves up by the number of source pairs whose
    // top bits are smaller.
    const int shift = target.directoryShift_;
    int below = 0;
    for (std::size_t p = 0; p < target.directory_.size(); ++p) {
      while (below < count_ && (Slot(below).key >> shift) < p) {
        ++below;
      }
      target.directory_[p] += static_cast<std::uint32_t>(below);
    }
  } else {
    target.BuildDirectory();
  }
}

void KeyIndexTable::Clear() {
  pages_.clear();
  directory_ = {};
  count_ = 0;
  sorted_ = true;
}

void KeyIndexTable::SetSortYield(std::function<void()> hook, std::chrono::milliseconds interval) {
  yieldHook_ = std::move(hook);
  yieldInterval_ = interval;
}

}  // namespace kaz
