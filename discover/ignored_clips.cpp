/*
 * Keeps a bounded list of key sequences and tells whether new keys line up closely enough with one
 * of them. The index knows each sequence by its position in the list, so dropping sequences from
 * the front shifts the positions and needs a full Reindex, while a plain append adds just the new
 * one.
 */
#include "discover/ignored_clips.h"

#include <algorithm>
#include <unordered_map>

namespace kaz {

void IgnoredClips::Add(std::vector<std::uint32_t> keys) {
  if (keys.empty()) return;
  clips_.push_back(std::move(keys));
  if (clips_.size() > kMaxClips) {
    clips_.erase(clips_.begin());
    Reindex();
    return;
  }
  index_.Add(static_cast<int>(clips_.size() - 1), clips_.back());
}

void IgnoredClips::Restore(std::vector<std::vector<std::uint32_t>> clips) {
  clips_ = std::move(clips);
  if (clips_.size() > kMaxClips) clips_.erase(clips_.begin(), clips_.end() - kMaxClips);
  Reindex();
}

void IgnoredClips::Reindex() {
  index_.Clear();
  for (std::size_t i = 0; i < clips_.size(); ++i) index_.Add(static_cast<int>(i), clips_[i]);
}

bool IgnoredClips::Matches(std::span<const std::uint32_t> keys, int minKeys, double thresholdPercent) const {
  if (clips_.empty() || keys.empty()) return false;
  std::unordered_map<int, std::span<const std::uint32_t>> sequences;
  for (std::size_t i = 0; i < clips_.size(); ++i) sequences.emplace(static_cast<int>(i), clips_[i]);
  const ClipKeyIndex::Alignment alignment = index_.BestAlignment(keys, sequences);
  if (alignment.sequence < 0 || alignment.comparedKeys == 0) return false;
  const int shorter = static_cast<int>(
      std::min(keys.size(), clips_[static_cast<std::size_t>(alignment.sequence)].size()));
  if (alignment.comparedKeys < std::min(minKeys, shorter)) return false;
  // The bit error rate compared without a division: 100 compared keys hold 3200 bits, so a
  // threshold of 10 accepts up to 320 error bits.
  return alignment.errorBits * 100.0 <= thresholdPercent * 32.0 * alignment.comparedKeys;
}

}  // namespace kaz
