#include "engine/match_verifier.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "store/fingerprint_data.h"
#include "store/fingerprint_slots.h"
#include "store/index_value.h"

namespace kaz {

namespace {

// Empties the candidate list on every way out of Verify, so that a failed
// comparison never leaves stale candidates for the next lookup.
class CountReset {
 public:
  explicit CountReset(LookupResult& list) : list_(list) {}
  ~CountReset() { list_.count = 0; }
  CountReset(const CountReset&) = delete;
  CountReset& operator=(const CountReset&) = delete;

 private:
  LookupResult& list_;
};

}  // namespace

MatchVerifier::MatchVerifier() : candidates_(std::make_unique<LookupResult>()) {}

void MatchVerifier::Bind(std::span<const std::uint32_t, kRingSize> keys, const std::int32_t* currentIndex,
                      const std::int32_t* currentOffset, const FingerprintSlots& songs, HitTable& hits) {
  if (currentIndex == nullptr || currentOffset == nullptr) {
    throw std::invalid_argument("The match verifier needs both loop variables.");
  }
  keys_ = keys.data();
  currentIndex_ = currentIndex;
  currentOffset_ = currentOffset;
  songs_ = &songs;
  hits_ = &hits;
}

int MatchVerifier::Verify(LookupResult& candidates) {
  CountReset reset(candidates);
  if (candidates.count == 0) return -1;
  if (keys_ == nullptr) {
    throw std::logic_error("The match verifier is not bound to a channel.");
  }

  int result = -1;
  const int slotCount = songs_->SlotCount();
  // A count beyond the buffer would only come from a caller's mistake; never
  // read past the values.
  const int count = std::min<int>(candidates.count, LookupResult::kCapacity);
  for (int c = 0; c < count; ++c) {
    const std::uint32_t value = candidates.values[static_cast<std::size_t>(c)];
    const std::int32_t position = UnpackPosition(value);
    const int number = UnpackFingerprint(value);
    if (number >= slotCount) continue;
    const FingerprintSlot* entry = songs_->Entry(number);
    if (entry == nullptr || !entry->Fingerprint()) continue;

    // Held for the comparison, so the fingerprint outlives it whatever else
    // drops its references.
    const std::shared_ptr<IFingerprint> candidate = entry->Fingerprint();
    const FingerprintData& fingerprint = candidate->Instance();
    if (!fingerprint.Enabled()) continue;
    // An index value past the end of its fingerprint cannot come from that
    // fingerprint; comparing it would read beyond the key blocks.
    if (position >= fingerprint.KeyCount()) continue;

    const std::int32_t ringEnd = *currentIndex_ + kRingSize;
    std::int32_t errors = 0;
    std::int32_t ringIndex = 0;
    std::int32_t from = 0;
    if (position >= kWindowKeys) {
      ringIndex = ringEnd - (kWindowKeys - 1);
      from = position - (kWindowKeys - 1);
    } else {
      // The keys the fingerprint lacks before its start count as half wrong;
      // its key 0 is never compared.
      errors = (kWindowKeys - position) * kMissingKeyErrors;
      ringIndex = ringEnd - position + 1;
      from = 1;
    }

    const auto threshold = static_cast<std::int32_t>(kThreshold);
    if (errors <= threshold) {
      BlockCursor cursor = fingerprint.FirstRange(from, position);
      for (;;) {
        const std::span<const std::uint32_t> block = fingerprint.Block(cursor.block);
        const std::uint32_t* keys = block.data();
        for (std::int32_t k = cursor.first; k <= cursor.last; ++k) {
          const std::uint32_t difference =
              keys[k] ^ keys_[static_cast<std::uint32_t>(ringIndex) % static_cast<std::uint32_t>(kRingSize)];
          ++ringIndex;
          errors += std::popcount(difference);
          if (errors > threshold) break;
        }
        if (errors > threshold || cursor.lastRange) break;
        fingerprint.NextRange(cursor);
      }
    }
    errors_ = errors;
    if (errors > threshold) continue;

    errorRate_ = static_cast<float>(static_cast<double>(errors) / kWindowKeys / kKeyBits * 100.0);
    if (!hits_->Full()) {
      FoundItem& hit = hits_->Items[static_cast<std::size_t>(hits_->Count)];
      hit.ErrorRate = errorRate_;
      hit.AgePenalty = 0;
      hit.Flag = 0;
      hit.SongServer = candidate;
      hit.RingEnd = ringEnd;
      hit.KeyPosition = position;
      hit.KeyOffset = *currentOffset_;
      ++hits_->Count;
    }
    result = 1;
  }
  return result;
}

}  // namespace kaz
