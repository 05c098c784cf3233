#pragma once
// A synthetic day of a station's keys for the discovery benchmarks: a
// stretch of music played over and over, each copy with a tenth of its bits
// flipped at random (two plays of one clip through noise and lossy coding
// differ in up to a fifth of their bits), so that keys recur and lookups
// find places and start alignments as they do on a station's real day.
//
// discovery_bench feeds such keys straight to a discoverer;
// make_discovery_cache writes them as the cache file that the program reads
// when discovery starts. Both draw the noise from a generator the caller
// seeds, so a run is repeatable.
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "fingerprint/key_generator.h"
#include "fingerprint/stream_keyer.h"
#include "support/test_signal.h"

namespace kaz::bench {

// The seed of the station's music: far from the seeds of the live
// benchmark's clips, so its keys are not the clips' keys.
inline constexpr std::uint64_t kStationMusicSeed = 77;

// The keys the program computes from `seconds` of generated music.
inline std::vector<std::uint32_t> StationMusicKeys(double seconds, std::uint64_t seed = kStationMusicSeed) {
  const auto audio = test_support::TestSignal(seed).Music(seconds, 11025, 1);
  KeyGenerator generator;
  return StreamKeyer::KeysOf(generator, audio.Samples);
}

// `key` as another play heard it: each bit flipped with a chance of 1 in 10.
inline std::uint32_t NoisyCopy(std::uint32_t key, std::mt19937& rng) {
  for (int bit = 0; bit < 32; ++bit) {
    if (rng() % 10 == 0) key ^= 1u << bit;
  }
  return key;
}

// `count` keys of the station: `music` over and over, from its start, each
// key a noisy copy. Precondition: music is not empty.
inline std::vector<std::uint32_t> StationDayKeys(std::span<const std::uint32_t> music, std::size_t count,
                                                 std::mt19937& rng) {
  std::vector<std::uint32_t> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) keys.push_back(NoisyCopy(music[i % music.size()], rng));
  return keys;
}

}  // namespace kaz::bench
