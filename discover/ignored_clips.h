#pragma once
// IgnoredClips: the keys of discovered clips that the user deleted, so that
// the discovery never offers them again. The oldest are forgotten beyond
// kMaxClips.
#include <cstdint>
#include <span>
#include <vector>

#include "discover/clip_key_index.h"

namespace kaz {

class IgnoredClips {
 public:
  static constexpr std::size_t kMaxClips = 1024;

  void Add(std::vector<std::uint32_t> keys);
  // Whether `keys` line up with an ignored clip over at least `minKeys` keys
  // (or the whole of the shorter of the two) with a bit error rate of at most
  // `thresholdPercent`.
  bool Matches(std::span<const std::uint32_t> keys, int minKeys, double thresholdPercent) const;

  const std::vector<std::vector<std::uint32_t>>& Clips() const noexcept { return clips_; }
  void Restore(std::vector<std::vector<std::uint32_t>> clips);

 private:
  void Reindex();

  std::vector<std::vector<std::uint32_t>> clips_;
  ClipKeyIndex index_;
};

}  // namespace kaz
