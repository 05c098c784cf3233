/*
 * Checks the bit-by-bit comparison that turns index candidates into recorded hits. A candidate
 * packs a slot and a key position; the verifier compares up to 256 fingerprint keys ending there
 * with the channel ring ending at currentIndex, and accepts at most 3195 differing bits.
 * WindowKeys builds matching keys, FlipBits spoils them by a known amount, Add stores the
 * fingerprint and List fills the verifier's own candidate list. Verify then answers 1 or -1,
 * writes hits to the table and leaves the list empty; Bind has to come first unless the list is
 * empty.
 */
#include "engine/match_verifier.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/matching_fixture.h"
#include "store/index_value.h"
#include "store/store_errors.h"

namespace kaz {
namespace {

using test::BrokenBlocksFingerprint;
using test::MakeFingerprint;
using test::RandomKeys;
using test::RateOf;
using test::TestMemory;

constexpr int kRing = MatchVerifier::kRingSize;

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::uint32_t> keys = RandomKeys(random, kRing);
    std::copy(keys.begin(), keys.end(), ring.begin());
    Bind();
  }

  // Index and offset go in by address, so a test can change currentIndex later without binding
  // again.
  void Bind() { verifier.Bind(ring, &currentIndex, &currentOffset, memory.SongList(), hits); }

  // `count` random keys in which the keys ending at `position` equal the
  // channel keys ending at currentIndex: 256 of them, or keys 1 … position
  // when the fingerprint starts later. Key 0 is made to differ from its ring
  // key in every bit, so comparing it would be noticed.
  std::vector<std::uint32_t> WindowKeys(int count, int position) {
    std::vector<std::uint32_t> keys = RandomKeys(random, count);
    // position must be below count, since keys[position] is written. For position 300 the window
    // is keys 45 to 300; for position 100 it is keys 1 to 100.
    const int window = position >= 256 ? 256 : position;
    for (int j = 0; j < window; ++j) {
      keys[static_cast<std::size_t>(position - j)] = ring[static_cast<std::size_t>((currentIndex - j + kRing) % kRing)];
    }
    if (position < 256) {
      keys[0] = ~ring[static_cast<std::size_t>((currentIndex - position + kRing) % kRing)];
    }
    return keys;
  }

  // Flips `bits` bits of the compared keys, one key after the other from the
  // looked-up one backwards, so the differences spread over the window.
  static void FlipBits(std::vector<std::uint32_t>& keys, int position, int bits) {
    const int window = position >= 256 ? 256 : position;
    for (int n = 0; n < bits; ++n) {
      // n % window picks the key and n / window the bit, so no bit is flipped twice and the count
      // is exact. At position 300, 3195 flips are bits 0 to 11 in all 256 keys (3072) and bit 12
      // in the nearest 123. Position 0 has an empty window and allows no flips, as the modulo
      // would divide by zero.
      keys[static_cast<std::size_t>(position - n % window)] ^= 1U << (n / window);
    }
  }

  std::shared_ptr<FingerprintData> Add(const std::string& name, const std::vector<std::uint32_t>& keys) {
    auto fingerprint = MakeFingerprint(name, keys);
    slots.push_back(memory.Add(fingerprint));
    return fingerprint;
  }

  // Overwrites the one list the verifier owns. Verify empties it, so it must be filled again
  // before each call.
  LookupResult& List(const std::vector<std::uint32_t>& values) {
    LookupResult& list = verifier.Candidates();
    for (std::size_t i = 0; i < values.size(); ++i) list.values[i] = values[i];
    list.count = static_cast<std::uint16_t>(values.size());
    return list;
  }

  std::mt19937 random{20240601};
  TestMemory memory;
  MatchVerifier verifier;
  HitTable hits;
  std::array<std::uint32_t, kRing> ring{};
  // High enough that 256 keys back, down to index 445, do not wrap; the block tests index the ring
  // without modulo on that strength.
  std::int32_t currentIndex = 700;
  std::int32_t currentOffset = -5;
  std::vector<int> slots;
};

TEST_F(VerifyTest, EmptyListIsRejectedWithoutHits) {
  EXPECT_EQ(verifier.Verify(List({})), -1);
  EXPECT_EQ(hits.Count, 0);
}

TEST_F(VerifyTest, ExactWindowIsRecordedWithItsPlace) {
  const auto fingerprint = Add("Exact", WindowKeys(600, 300));
  LookupResult& list = List({PackIndexValue(slots[0], 300)});

  EXPECT_EQ(verifier.Verify(list), 1);
  EXPECT_EQ(list.count, 0);
  ASSERT_EQ(hits.Count, 1);
  const FoundItem& hit = hits.Items[0];
  EXPECT_EQ(hit.ErrorRate, 0.0f);
  EXPECT_EQ(hit.AgePenalty, 0.0f);
  EXPECT_EQ(hit.Flag, 0);
  EXPECT_EQ(hit.SongServer, fingerprint);
  // The ring end is given one lap up, so counting back 255 keys stays positive: 2748 - 255 = 2493,
  // which is ring index 445.
  EXPECT_EQ(hit.RingEnd, 700 + 2048);
  EXPECT_EQ(hit.KeyPosition, 300);
  EXPECT_EQ(hit.KeyOffset, -5);
}

struct ThresholdCase {
  std::string name;
  int position;
  int flippedBits;
  bool accepted;
  int errors;  // differing bits counted in all, missing keys included
};
void PrintTo(const ThresholdCase& c, std::ostream* out) { *out << c.name; }

class VerifyThresholdTest : public VerifyTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(VerifyThresholdTest, AcceptsAtMost3195DifferingBits) {
  const ThresholdCase& c = GetParam();
  std::vector<std::uint32_t> keys = WindowKeys(600, c.position);
  FlipBits(keys, c.position, c.flippedBits);
  const auto fingerprint = Add(c.name, keys);

  EXPECT_EQ(verifier.Verify(List({PackIndexValue(slots[0], c.position)})), c.accepted ? 1 : -1);
  ASSERT_EQ(hits.Count, c.accepted ? 1 : 0);
  EXPECT_EQ(verifier.Errors(), c.errors);
  if (c.accepted) {
    EXPECT_FLOAT_EQ(hits.Items[0].ErrorRate, RateOf(c.errors));
    EXPECT_EQ(hits.Items[0].KeyPosition, c.position);
  }
}

// A missing key counts 16 bits, half of its 32. Position 57 lacks 199 keys, 3184 bits, leaving 11
// to spare; position 56 lacks 200, and their 3200 bits are over the limit even though the other
// keys match exactly. Position 255 lacks one, so 16 + 3179 = 3195.
INSTANTIATE_TEST_SUITE_P(
    Windows, VerifyThresholdTest,
    ::testing::Values(ThresholdCase{"Bits3195Accepted", 300, 3195, true, 3195},
                      ThresholdCase{"Bits3196Rejected", 300, 3196, false, 3196},
                      ThresholdCase{"Position256ComparesKeys1To256", 256, 3195, true, 3195},
                      // 156 missing keys count 2496 bits; keys 1 … 100 may add 699 more.
                      ThresholdCase{"Position100Plus699Accepted", 100, 699, true, 3195},
                      ThresholdCase{"Position100Plus700Rejected", 100, 700, false, 3196},
                      ThresholdCase{"Position255OneMissingKey", 255, 3179, true, 3195},
                      ThresholdCase{"Position57StillPossible", 57, 11, true, 3195},
                      ThresholdCase{"Position56TooManyMissing", 56, 0, false, 3200},
                      ThresholdCase{"Position0ComparesNothing", 0, 0, false, 4096}),
    [](const auto& info) { return info.param.name; });

TEST_F(VerifyTest, UnrelatedWindowStopsJustPastTheThreshold) {
  Add("Unrelated", RandomKeys(random, 600));
  EXPECT_EQ(verifier.Verify(List({PackIndexValue(slots[0], 400)})), -1);
  // Without the early exit the count would reach about 4096.
  EXPECT_GT(verifier.Errors(), 3195);
  // The count is at most 3195 before the key that crosses the limit, and one key adds at most 32.
  EXPECT_LE(verifier.Errors(), 3195 + 32);
}

TEST_F(VerifyTest, ChannelRingWrapsBehindIndex10) {
  currentIndex = 10;
  // Ring indices 1803 … 2047, then 0 … 10, written out without modulo.
  std::vector<std::uint32_t> window(ring.begin() + 1803, ring.end());
  window.insert(window.end(), ring.begin(), ring.begin() + 11);
  ASSERT_EQ(window.size(), 256u);
  std::vector<std::uint32_t> keys = RandomKeys(random, 300);
  std::copy(window.begin(), window.end(), keys.begin() + 1);  // positions 1 … 256
  Add("Wrapped", keys);

  EXPECT_EQ(verifier.Verify(List({PackIndexValue(slots[0], 256)})), 1);
  ASSERT_EQ(hits.Count, 1);
  EXPECT_EQ(hits.Items[0].ErrorRate, 0.0f);
  EXPECT_EQ(hits.Items[0].RingEnd, 2058);
}

class VerifyBlockTest : public VerifyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VerifyBlockTest, WindowCrossesIntoTheSecondBlock) {
  // Position 8291 is the 100th key of block 1: the last 156 keys of block 0
  // and the first 100 keys of block 1 are compared.
  const int position = 8192 + 99;
  std::vector<std::uint32_t> keys = RandomKeys(random, 8192 + 200);
  for (int j = 0; j < 256; ++j) {
    keys[static_cast<std::size_t>(position - j)] = ring[static_cast<std::size_t>(currentIndex - j)];
  }
  // The differences sit on either side of the block boundary, so losing or repeating a key there
  // would change the total of five.
  keys[8191] ^= 0x7;  // three bits in block 0
  keys[8192] ^= 0x3;  // two bits in block 1
  auto fingerprint = MakeFingerprint("Long", keys);
  if (GetParam()) fingerprint->Consolidate();
  slots.push_back(memory.Add(fingerprint));

  EXPECT_EQ(verifier.Verify(List({PackIndexValue(slots[0], position)})), 1);
  ASSERT_EQ(hits.Count, 1);
  EXPECT_EQ(verifier.Errors(), 5);
  EXPECT_EQ(hits.Items[0].KeyPosition, position);
}

INSTANTIATE_TEST_SUITE_P(Storage, VerifyBlockTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RecordBacked" : "BlockStorage"; });

// The function takes the base fixture because the derived one needs SkipCase as its parameter type
// and can only be declared after it; the cases cast back down, which holds as SkipsWithoutEffect
// passes itself.
struct SkipCase {
  std::string name;
  // Prepares the memory and returns the candidate value to be skipped.
  std::function<std::uint32_t(VerifyTest&)> candidate;
};
void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }

class VerifySkipTest : public VerifyTest, public ::testing::WithParamInterface<SkipCase> {
 public:
  // The keys match at position 300 without a differing bit, so a rejection there can only come
  // from the rule under test.
  std::shared_ptr<FingerprintData> Perfect(const std::string& name) { return Add(name, WindowKeys(600, 300)); }
  TestMemory& Memory() { return memory; }
  int LastSlot() const { return slots.back(); }
};

TEST_P(VerifySkipTest, SkipsWithoutEffect) {
  const auto good = Perfect("Good");
  // Packed before the candidate function runs, because that may add fingerprints and change
  // LastSlot.
  const std::uint32_t accepted = PackIndexValue(LastSlot(), 300);
  const std::uint32_t skipped = GetParam().candidate(*this);
  EXPECT_EQ(verifier.Verify(List({skipped})), -1);
  EXPECT_EQ(hits.Count, 0);

  // Beside an acceptable candidate only that one is recorded.
  EXPECT_EQ(verifier.Verify(List({skipped, accepted, skipped})), 1);
  ASSERT_EQ(hits.Count, 1);
  EXPECT_EQ(hits.Items[0].SongServer, good);
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, VerifySkipTest,
    ::testing::Values(
        SkipCase{"NumberBeyondTheMemory",
                 [](VerifyTest&) { return PackIndexValue(400, 300); }},
        SkipCase{"FreeSlot",
                 [](VerifyTest& t) {
                   auto& self = static_cast<VerifySkipTest&>(t);
                   self.Perfect("Removed");
                   const int slot = self.LastSlot();
                   self.Memory().Songs().Remove(slot, false);
                   return PackIndexValue(slot, 300);
                 }},
        SkipCase{"EntryWithoutFingerprint",
                 [](VerifyTest& t) {
                   const int slot = static_cast<VerifySkipTest&>(t).Memory().Songs().NewEntry(false);
                   return PackIndexValue(slot, 300);
                 }},
        SkipCase{"DisabledFingerprint",
                 [](VerifyTest& t) {
                   auto& self = static_cast<VerifySkipTest&>(t);
                   self.Perfect("Disabled")->SetEnabled(false);
                   return PackIndexValue(self.LastSlot(), 300);
                 }},
        SkipCase{"PositionPastTheLastKey",
                 [](VerifyTest& t) {
                   auto& self = static_cast<VerifySkipTest&>(t);
                   self.Perfect("Short");
                   // 600 keys are numbered 0 to 599, so 600 is the first position out of range.
                   return PackIndexValue(self.LastSlot(), 600);
                 }}),
    [](const auto& info) { return info.param.name; });

// An acceptance does not end the walk and a rejection in between does not undo it; the result
// stays 1 even with two hits.
TEST_F(VerifyTest, EveryCandidateIsVerifiedInListOrder) {
  const auto first = Add("First", WindowKeys(600, 300));
  Add("Unrelated", RandomKeys(random, 600));
  const auto second = Add("Second", WindowKeys(900, 700));

  EXPECT_EQ(verifier.Verify(List({PackIndexValue(slots[0], 300), PackIndexValue(slots[1], 300),
                                  PackIndexValue(slots[2], 700)})),
            1);
  ASSERT_EQ(hits.Count, 2);
  EXPECT_EQ(hits.Items[0].SongServer, first);
  EXPECT_EQ(hits.Items[1].SongServer, second);
  EXPECT_EQ(hits.Items[1].KeyPosition, 700);
}

// The verdict does not depend on room in the table. The last item still has no SongServer
// afterwards, so it was not overwritten.
TEST_F(VerifyTest, FullTableStillAcceptsButRecordsNothing) {
  Add("Late", WindowKeys(600, 300));
  hits.Count = HitTable::kCapacity;
  EXPECT_EQ(verifier.Verify(List({PackIndexValue(slots[0], 300)})), 1);
  EXPECT_EQ(hits.Count, HitTable::kCapacity);
  EXPECT_FALSE(hits.Items[HitTable::kCapacity - 1].SongServer);
}

TEST_F(VerifyTest, FailingBlocksLeaveAnEmptyListAndNoReference) {
  // The window spans both blocks, so the comparison has to call NextRange, which throws here.
  const int position = 8192 + 99;
  std::vector<std::uint32_t> keys = RandomKeys(random, 8192 + 200);
  for (int j = 0; j < 256; ++j) {
    keys[static_cast<std::size_t>(position - j)] = ring[static_cast<std::size_t>(currentIndex - j)];
  }
  auto broken = std::make_shared<BrokenBlocksFingerprint>();
  broken->AddKeys(keys);
  slots.push_back(memory.Add(broken));
  // Taken after the memory holds its share; the same number after the throw means the verifier let
  // go of its own.
  const long references = broken.use_count();

  LookupResult& list = List({PackIndexValue(slots[0], position)});
  EXPECT_THROW(verifier.Verify(list), StoreError);
  // Emptied even when the comparison throws, so the failing candidate is not met again on the next
  // call.
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(broken.use_count(), references);
  EXPECT_EQ(hits.Count, 0);
}

// Stands outside the fixture, whose SetUp would bind. An empty list is answered before the binding
// matters; one candidate is enough for the logic_error, and the list is emptied all the same.
TEST(VerifyUnboundTest, RefusesToCompareWithoutAChannel) {
  MatchVerifier verifier;
  LookupResult& list = verifier.Candidates();
  list.count = 0;
  EXPECT_EQ(verifier.Verify(list), -1);
  list.values[0] = PackIndexValue(0, 300);
  list.count = 1;
  EXPECT_THROW(verifier.Verify(list), std::logic_error);
  EXPECT_EQ(list.count, 0);
}

}  // namespace
}  // namespace kaz
