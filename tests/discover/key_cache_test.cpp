/*
 * Checks the ring of numbered keys: looking up a key's places, forgetting what was overwritten or
 * expired, and turning key numbers into times and samples. Keys are numbered from 0 in the order
 * of Append, and the numbers go on counting when old keys leave. StartStretch ties the next key to
 * a time and a sample, from which later keys are reckoned.
 */
#include "discover/key_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace kaz {
namespace {

// Gathers the places in the order the cache reports them, so the tests check the order too. The
// place `latest` itself is included.
std::vector<std::uint64_t> PlacesOf(const KeyCache& cache, std::uint32_t key, std::uint64_t latest, int limit = 100) {
  std::vector<std::uint64_t> places;
  cache.ForEachPlace(key, latest, limit, 1000, [&](std::uint64_t n) { places.push_back(n); });
  return places;
}

TEST(KeyCache, FindsThePlacesOfAKeyNewestFirst) {
  KeyCache cache(100);
  for (std::uint32_t k : {7u, 3u, 7u, 0u, 9u, 7u}) cache.Append(k);
  EXPECT_EQ(PlacesOf(cache, 7, 5), (std::vector<std::uint64_t>{5, 2, 0}));
  EXPECT_EQ(PlacesOf(cache, 7, 4), (std::vector<std::uint64_t>{2, 0}));
  EXPECT_EQ(PlacesOf(cache, 7, 5, 2), (std::vector<std::uint64_t>{5, 2}));
  EXPECT_TRUE(PlacesOf(cache, 0, 5).empty()) << "key 0 takes no part";
  EXPECT_TRUE(PlacesOf(cache, 8, 5).empty());
}

// Keys that left the ring are not found, also when their slots hold keys of
// the same hash chain again.
TEST(KeyCache, ForgetsKeysThatLeftTheRing) {
  KeyCache cache(4);
  for (std::uint32_t k : {7u, 7u, 5u, 6u, 7u, 8u}) cache.Append(k);
  EXPECT_EQ(cache.OldestNumber(), 2u);
  // Six keys in a ring of 4 leave numbers 2 to 5. Of the 7s at 0, 1 and 4, the last alone remains;
  // `latest` may lie past the newest key.
  EXPECT_EQ(PlacesOf(cache, 7, 10), (std::vector<std::uint64_t>{4}));
  EXPECT_EQ(cache.Key(1), 0u);
  EXPECT_EQ(cache.Key(4), 7u);
  // Many times round the ring: each key only at its last place.
  for (int round = 0; round < 1000; ++round)
    for (std::uint32_t k = 1; k <= 4; ++k) cache.Append(k);
  for (std::uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(PlacesOf(cache, k, ~0ull).size(), 1u) << k;
}

TEST(KeyCache, TimesAndSamplesFollowTheAnchors) {
  KeyCache cache(1000);
  cache.StartStretch(45000.0, 6272);
  for (int i = 0; i < 100; ++i) cache.Append(1);
  cache.StartStretch(45001.0, 0);
  for (int i = 0; i < 100; ++i) cache.Append(2);
  EXPECT_DOUBLE_EQ(cache.TimeOf(0), 45000.0);
  EXPECT_NEAR((cache.TimeOf(86) - 45000.0) * kSecondsPerDay, 86 * 128 / 11025.0, 1e-6);
  // Ten keys of 128 samples after the anchor. Key 101 below counts from the second anchor, at key
  // 100.
  EXPECT_EQ(cache.SampleOf(10), 6272 + 1280);
  EXPECT_DOUBLE_EQ(cache.TimeOf(100), 45001.0);
  EXPECT_EQ(cache.SampleOf(101), 128);
}

TEST(KeyCache, ExpiresKeysHeardBeforeATime) {
  KeyCache cache(100000);
  cache.StartStretch(45000.0, 0);
  for (int i = 0; i < 1000; ++i) cache.Append(static_cast<std::uint32_t>(i + 1));
  // Keys heard before the 500th key's time leave, as does a whole older stretch.
  cache.ExpireBefore(cache.TimeOf(500));
  EXPECT_EQ(cache.OldestNumber(), 500u);
  EXPECT_TRUE(PlacesOf(cache, 100, ~0ull).empty());
  // Key value i + 1 has number i, so 600 is found at 599.
  EXPECT_EQ(PlacesOf(cache, 600, ~0ull), (std::vector<std::uint64_t>{599}));
  cache.StartStretch(45002.0, 0);
  for (int i = 0; i < 10; ++i) cache.Append(9);
  cache.ExpireBefore(45001.0);
  EXPECT_EQ(cache.OldestNumber(), 1000u);
  EXPECT_EQ(cache.Size(), 10u);
}

TEST(KeyCache, TwentyFourHoursTakeLessThan100MB) {
  // This gives 7,441,875 keys, so the limit of 104,857,600 bytes allows about 14 bytes a key.
  const auto keys = static_cast<std::size_t>(24 * 3600 * 11025.0 / 128);
  const KeyCache cache(keys);
  EXPECT_LT(cache.MemoryBytes(), 100u << 20);
}

}  // namespace
}  // namespace kaz
