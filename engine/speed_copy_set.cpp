/*
 * Audio goes block by block to each copy in turn through the one shared generator, so the rings
 * must be fed before a matching pass can find anything in them. A pass visits the copies in the
 * order of kSpeeds, binds the verifier to one copy's ring at a time, filters the hits of a
 * successful verification and ends early when the hit table is full.
 */
#include "engine/speed_copy_set.h"

#include <cstddef>
#include <cstdint>

#include "engine/match_verifier.h"
#include "engine/recognition_step.h"
#include "engine/weak_bits.h"
#include "store/key_index_table.h"

namespace kaz {

namespace {

constexpr int kPassPositions = 96;
// Seeds of the copies' random starting keys, one per copy.
constexpr std::uint32_t kSeedBase = 0x5350454Du;

// Keeps, of the hits from `first` on, those below SpeedCopySet::kErrorLimit
// (in table order) and drops the rest with their references. True when one
// was kept.
bool KeepClearHits(HitTable& hits, int first) {
  // With first = 2 and five hits of which only number 3 passes, it moves to slot 2, slots 3 and 4
  // are cleared and Count becomes 3.
  int kept = first;
  for (int i = first; i < hits.Count; ++i) {
    FoundItem& hit = hits.Items[static_cast<std::size_t>(i)];
    if (static_cast<double>(hit.ErrorRate) < SpeedCopySet::kErrorLimit) {
      if (kept != i) hits.Items[static_cast<std::size_t>(kept)] = std::move(hit);
      ++kept;
    } else {
      hit = FoundItem{};
    }
  }
  for (int i = kept; i < hits.Count; ++i) hits.Items[static_cast<std::size_t>(i)] = FoundItem{};
  const bool any = kept > first;
  hits.Count = kept;
  return any;
}

void LookUp(const SpeedCopy& copy, RecognitionContext& context) {
  const KeyIndexTable& index = context.memory.KeyIndex();
  // The verifier is given the addresses of the two locals below, so each round must set them
  // before Verify; declared ahead of `binding`, they outlive it.
  std::int32_t currentIndex = 0;
  std::int32_t currentOffset = 0;
  context.verifier.Bind(std::span<const std::uint32_t, SpeedCopy::kKeyRingSize>(copy.KeyRing()), &currentIndex,
                        &currentOffset, context.memory.SongList(), context.hits);
  const MatchVerifier::UnbindOnExit binding(context.verifier);
  LookupResult& candidates = context.verifier.Candidates();
  const bool deep = context.copies.DeepSearch;
  for (int back = 1; back <= kPassPositions; ++back) {
    if (!deep && back % 3 != 0) continue;
    currentIndex = copy.RingIndex(back);
    currentOffset = copy.ChannelOffset(back);
    const auto at = static_cast<std::size_t>(currentIndex);
    const std::uint32_t key = copy.KeyRing()[at];
    // Digital silence repeated over frames gives differences of 0 and so key 0.
    if (key == 0) continue;
    for (const std::uint32_t mask : WeakBitMasks(copy.WeakBits()[at])) {
      index.Lookup(key ^ mask, candidates);
      const int before = context.hits.Count;
      // KeepClearHits runs before Full(), so a table filled only by hits at or above the limit
      // shrinks back to `before` and the search goes on.
      if (context.verifier.Verify(candidates) == 1 && (KeepClearHits(context.hits, before) || context.hits.Full())) {
        break;
      }
    }
    if (context.hits.Full()) return;
  }
}

}  // namespace

SpeedCopySet::SpeedCopySet() {
  copies_.reserve(kSpeeds.size());
  std::uint32_t seed = kSeedBase;
  for (const double speed : kSpeeds) copies_.push_back(std::make_unique<SpeedCopy>(speed, seed++));
}

void SpeedCopySet::AddBlock(std::span<const std::int16_t> block, KeyGenerator& generator) {
  for (const auto& copy : copies_) copy->AddBlock(block, generator);
}

void SpeedCopySet::RunMatchingPass(RecognitionContext& context) const {
  for (const auto& copy : copies_) {
    if (context.hits.Full()) return;
    LookUp(*copy, context);
  }
}

}  // namespace kaz
