#pragma once
// What the discovery of recurring clips is told by its user: the length
// limits of a clip, how long keys stay in the cache, and the hours of the day
// whose keys are kept.
#include <array>
#include <cstdint>

namespace kaz {

struct DiscoverySettings {
  // A recurring stretch shorter than this, or longer than the longest, is no clip.
  double shortestSeconds = 3.0;
  double longestSeconds = 60.0;
  // Keys older than this leave the cache.
  double expirySeconds = 24.0 * 3600.0;
  // With the schedule on, only keys heard in the marked hours (local time,
  // hour 0 = 00:00 … 00:59) enter the cache.
  bool scheduleEnabled = false;
  std::array<bool, 24> hours = {true, true, true, true, true, true, true, true, true, true, true, true,
                                true, true, true, true, true, true, true, true, true, true, true, true};
};

// Keys per second of input: one key per 128 samples of 11025 Hz audio.
inline constexpr double kDiscoveryKeysPerSecond = 11025.0 / 128.0;

// A number of seconds as a number of keys (rounded).
inline std::int64_t SecondsToKeys(double seconds) {
  return static_cast<std::int64_t>(seconds * kDiscoveryKeysPerSecond + 0.5);
}

}  // namespace kaz
