/*
 * Equal keys first vote for an alignment, and bits are then compared for the winner alone, so no
 * offset is tried that lacks a matching key.
 */
#include "discover/clip_key_index.h"

#include <algorithm>
#include <bit>
#include <map>

namespace kaz {

void ClipKeyIndex::Add(int sequence, std::span<const std::uint32_t> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 0) places_.emplace(keys[i], Place{sequence, static_cast<int>(i)});
  }
}

ClipKeyIndex::Alignment ClipKeyIndex::BestAlignment(
    std::span<const std::uint32_t> stretch,
    const std::unordered_map<int, std::span<const std::uint32_t>>& sequences) const {
  // Matches of one alignment agree on position minus i: stretch keys 0 and 5 found at 20 and 25
  // both vote for offset 20.
  std::map<std::pair<int, int>, int> votes;
  for (std::size_t i = 0; i < stretch.size(); ++i) {
    if (stretch[i] == 0) continue;
    ForEachPlace(stretch[i], [&](const Place& place) { ++votes[{place.sequence, place.position - static_cast<int>(i)}]; });
  }
  Alignment best;
  int bestVotes = 0;
  for (const auto& [where, count] : votes) {
    // The map is ordered and a tie replaces nothing, so the lowest sequence, then the lowest
    // offset, wins.
    if (count > bestVotes) {
      bestVotes = count;
      best.sequence = where.first;
      best.offset = where.second;
    }
  }
  if (best.sequence < 0) return best;
  const auto found = sequences.find(best.sequence);
  if (found == sequences.end()) return Alignment{};
  const std::span<const std::uint32_t> sequence = found->second;
  // With offset -3, 10 stretch keys and 5 sequence keys, i runs from 3 to 7.
  const int from = std::max(0, -best.offset);
  const int to = std::min(static_cast<int>(stretch.size()), static_cast<int>(sequence.size()) - best.offset);
  for (int i = from; i < to; ++i) {
    ++best.comparedKeys;
    best.errorBits += std::popcount(stretch[static_cast<std::size_t>(i)] ^ sequence[static_cast<std::size_t>(i + best.offset)]);
  }
  return best;
}

}  // namespace kaz
