#pragma once
// One verified hit: a fingerprint whose keys matched the channel's recent keys.
#include <cstdint>
#include <memory>

#include "store/ifingerprint.h"

namespace kaz {

struct FoundItem {
  // Bit error rate in percent: differing bits × 100 / 8192.
  float ErrorRate = 0;
  // Added by the recognition step when it weighs older hits; 0 when recorded.
  float AgePenalty = 0;
  std::uint8_t Flag = 0;
  // The matched fingerprint; empty for an empty history entry.
  std::shared_ptr<IFingerprint> SongServer;
  // Ring index of the looked-up key plus 2048.
  std::int32_t RingEnd = 0;
  // Position of the matched key in the fingerprint.
  std::int32_t KeyPosition = 0;
  // Offset of the looked-up key from the channel's newest key, −1 … −96.
  std::int32_t KeyOffset = 0;
};

}  // namespace kaz
