/*
 * Tests the packing of index values and the KeyIndexTable that stores them: paged storage,
 * sorting, lookup, removal and merging. A typical test fills a table with pairs, runs one
 * operation, reads the table back with PairsOf and compares it with the same pairs held in a plain
 * vector. Sort and merge results are checked in two parts, KeysAscending for the order and
 * Canonical for the content, because the order of equal keys is left open. Random input comes from
 * generators with fixed seeds, so a failure repeats. The directory tests compare two ways of
 * searching the same pairs, and the fast answers must be collected before the directory is
 * dropped.
 */
#include "store/key_index_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "store/index_value.h"
#include "store/lookup_result.h"

namespace kaz {
namespace {

constexpr int kPage = KeyIndexTable::kPagePairs;

// The generator's result type may be wider than 32 bits. The cast lets a draw be used inside
// braces such as {Draw(rng), 0}, where a narrowing conversion would not compile.
std::uint32_t Draw(std::mt19937& rng) { return static_cast<std::uint32_t>(rng()); }

std::vector<IndexPair> PairsOf(const KeyIndexTable& index) {
  std::vector<IndexPair> pairs;
  pairs.reserve(static_cast<std::size_t>(index.Count()));
  for (int i = 0; i < index.Count(); ++i) {
    pairs.push_back(index.Get(i));
  }
  return pairs;
}

// Equal keys may come out in any order, so pairs are compared as multisets.
std::vector<IndexPair> Canonical(std::vector<IndexPair> pairs) {
  std::sort(pairs.begin(), pairs.end(),
            [](const IndexPair& a, const IndexPair& b) { return std::tie(a.key, a.value) < std::tie(b.key, b.value); });
  return pairs;
}

// Looks at keys alone, so neighbours with equal keys pass whatever their values are.
bool KeysAscending(const std::vector<IndexPair>& pairs) {
  return std::is_sorted(pairs.begin(), pairs.end(),
                        [](const IndexPair& a, const IndexPair& b) { return a.key < b.key; });
}

// Add clears the sorted flag even when keys arrive in order, so a table built here from at least
// one pair counts as unsorted until Sort is called.
KeyIndexTable IndexOf(const std::vector<IndexPair>& pairs) {
  KeyIndexTable index;
  for (const IndexPair& p : pairs) {
    index.Add(p);
  }
  return index;
}

std::vector<std::uint32_t> ValuesOf(const LookupResult& result) {
  // Only the first count entries belong to the current answer. Tests reuse one LookupResult for
  // several lookups, so entries past count must not be read as results.
  return {result.values.begin(), result.values.begin() + result.count};
}

// --- Value packing -----------------------------------------------------------

struct PackCase {
  const char* name;
  int fingerprint;
  int position;
  std::uint32_t packed;
  // The unpacked numbers are stated apart from the inputs because an input too wide for its field
  // loses its high bits and does not come back whole.
  int unpackedFingerprint;
  int unpackedPosition;
};

// Bit 0 of the fingerprint number chooses the layout. Even numbers take the low 15 bits and leave
// 17 for the position: 4 with 1000 gives 1000 * 32768 + 4 = 32768004. Odd numbers take 10 bits and
// leave 22: 3 with 5 gives 5 * 1024 + 3 = 5123. Cutting off high bits leaves bit 0 alone, so
// unpacking still picks the same layout: 2047 comes back as 1023, and 32776 as 8.
const std::vector<PackCase> kPackCases = {
    {"named", 4, 1000, 32768004, 4, 1000},
    {"unnamed", 3, 5, 5123, 3, 5},
    {"named position beyond 17 bits is lost", 6, 131072, 6, 6, 0},
    {"named largest position", 16382, 131071, 0xFFFFBFFEu, 16382, 131071},
    {"named high bits of position dropped", 2, 131072 + 7, 2 | (7u << 15), 2, 7},
    {"unnamed largest position", 511, (1 << 22) - 1, 0xFFFFFDFFu, 511, (1 << 22) - 1},
    {"unnamed position beyond 22 bits is lost", 1, 1 << 22, 1, 1, 0},
    {"unnamed number keeps 10 bits", 1023 + 1024, 9, 1023 | (9u << 10), 1023, 9},
    {"named number keeps 15 bits", 32768 + 8, 1, 8 | (1u << 15), 8, 1},
    {"zero", 0, 0, 0, 0, 0},
};

class IndexValuePackCases : public ::testing::TestWithParam<PackCase> {};

TEST_P(IndexValuePackCases, PacksAndUnpacks) {
  const PackCase& c = GetParam();
  const std::uint32_t v = PackIndexValue(c.fingerprint, c.position);
  EXPECT_EQ(v, c.packed);
  EXPECT_EQ(UnpackFingerprint(v), c.unpackedFingerprint);
  EXPECT_EQ(UnpackPosition(v), c.unpackedPosition);
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexValuePackCases, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so spaces become underscores. The cast matters because isalnum
                           // is undefined for negative char values.
                           std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                           return n;
                         });

TEST(IndexValuePack, RoundTripsEveryNumberInRange) {
  std::mt19937 rng(7);
  // Even numbers use the wide number field, so they run up to 32766 with positions below 2^17. The
  // odd numbers in the second loop stop at 1023, with positions below 2^22.
  for (int f = 0; f <= 32767; f += 2) {
    const int p = static_cast<int>(Draw(rng) % 131072);
    const std::uint32_t v = PackIndexValue(f, p);
    ASSERT_EQ(UnpackFingerprint(v), f);
    ASSERT_EQ(UnpackPosition(v), p);
  }
  for (int f = 1; f <= 1023; f += 2) {
    const int p = static_cast<int>(Draw(rng) % (1u << 22));
    const std::uint32_t v = PackIndexValue(f, p);
    ASSERT_EQ(UnpackFingerprint(v), f);
    ASSERT_EQ(UnpackPosition(v), p);
  }
}

// --- Capacity and appending ----------------------------------------------------

TEST(KeyIndex, StartsEmptySortedWithSixteenPages) {
  KeyIndexTable index;
  EXPECT_EQ(index.Count(), 0);
  EXPECT_TRUE(index.Sorted());
  EXPECT_EQ(index.Capacity(), 1048576);
}

struct CapacityCase {
  std::int64_t requested;
  std::int64_t capacity;
};

class KeyIndexCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(KeyIndexCapacity, RoundsUpToWholePages) {
  KeyIndexTable index;
  // A new table already has pages, so this call shrinks as well as grows: the case {0, 0} has to
  // give up every page the table started with.
  index.SetCapacity(GetParam().requested);
  EXPECT_EQ(index.Capacity(), GetParam().capacity);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyIndexCapacity,
                         ::testing::Values(CapacityCase{0, 0}, CapacityCase{1, kPage}, CapacityCase{kPage, kPage},
                                           CapacityCase{kPage + 1, 2 * kPage},
                                           CapacityCase{20 * kPage - 1, 20 * kPage}));

TEST(KeyIndex, SetCapacityBelowCountDropsPairsOnFreedPages) {
  KeyIndexTable index;
  // Starting from no pages, the loop makes Add grow the table to two pages, the second holding
  // just ten pairs.
  index.SetCapacity(0);
  for (int i = 0; i < kPage + 10; ++i) {
    index.Add({static_cast<std::uint32_t>(i + 1), 0});
  }
  // Five rounds up to one whole page, so the count falls to kPage and not to 5. Keys were stored
  // as index + 1, which makes the last surviving key equal to kPage.
  index.SetCapacity(5);
  EXPECT_EQ(index.Capacity(), kPage);
  EXPECT_EQ(index.Count(), kPage);
  EXPECT_EQ(index.Get(kPage - 1).key, static_cast<std::uint32_t>(kPage));
}

TEST(KeyIndex, AddBeyondFullPageAllocatesOneMorePage) {
  KeyIndexTable index;
  index.SetCapacity(1);
  ASSERT_EQ(index.Capacity(), kPage);
  for (int i = 0; i < kPage; ++i) {
    ASSERT_EQ(index.Add({static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(i)}), i);
  }
  EXPECT_EQ(index.Capacity(), kPage);
  // Add returns the index of the new pair. This one is the first on the second page, and the
  // checks below read both sides of the page boundary to show that growth left the full page
  // intact.
  EXPECT_EQ(index.Add({0xABCDEF01u, 42}), kPage);
  EXPECT_EQ(index.Capacity(), 2 * kPage);
  EXPECT_EQ(index.Count(), kPage + 1);
  EXPECT_EQ(index.Get(kPage), (IndexPair{0xABCDEF01u, 42}));
  EXPECT_EQ(index.Get(kPage - 1), (IndexPair{static_cast<std::uint32_t>(kPage), kPage - 1u}));
  EXPECT_FALSE(index.Sorted());
}

TEST(KeyIndex, AddKeySkipsSilenceAndPacksTheValue) {
  KeyIndexTable index;
  // AddKey drops key 0 before anything is stored, so even the sorted flag stays set. Add has no
  // such filter, which is how other tests get key 0 into a table.
  index.AddKey(0, 4, 10);
  EXPECT_EQ(index.Count(), 0);
  EXPECT_TRUE(index.Sorted());
  index.AddKey(77, 4, 1000);
  index.AddKey(78, 3, 5);
  ASSERT_EQ(index.Count(), 2);
  EXPECT_EQ(index.Get(0), (IndexPair{77, 32768004}));
  EXPECT_EQ(index.Get(1), (IndexPair{78, 5123}));
}

TEST(KeyIndex, ClearFreesEverything) {
  KeyIndexTable index = IndexOf({{5, 1}, {3, 2}});
  ASSERT_FALSE(index.Sorted());
  // Clear goes further than the state of a new table: the capacity drops to 0, so the Add that
  // follows has to get a page again.
  index.Clear();
  EXPECT_EQ(index.Count(), 0);
  EXPECT_EQ(index.Capacity(), 0);
  EXPECT_TRUE(index.Sorted());
  index.Add({9, 9});
  EXPECT_EQ(index.Get(0), (IndexPair{9, 9}));
}

// --- Lookup --------------------------------------------------------------------

// An index of `count` sorted pairs whose value is its own index; the key 50
// sits at indexes 10, 11 and 12. The count decides where the binary search
// first lands among them, and so the order of the values.
struct LandingCase {
  const char* name;
  int count;
  std::vector<std::uint32_t> values;
};

class KeyIndexLookupOrder : public ::testing::TestWithParam<LandingCase> {};

TEST_P(KeyIndexLookupOrder, LandingPairFirstThenAfterThenBefore) {
  const LandingCase& c = GetParam();
  KeyIndexTable index;
  for (int i = 0; i < c.count; ++i) {
    // Gives keys 1 to 10, then 50 three times, then 113 and up, so the pairs are added in
    // ascending order.
    const std::uint32_t key = i < 10 ? static_cast<std::uint32_t>(i + 1) : i <= 12 ? 50u : static_cast<std::uint32_t>(100 + i);
    index.Add({key, static_cast<std::uint32_t>(i)});
  }
  // Needed because Add cleared the flag. The expected values also rely on Sort leaving the three
  // equal pairs in the order in which they were added, so that each value is still its own index.
  index.Sort();
  LookupResult result;
  index.Lookup(50, result);
  EXPECT_EQ(ValuesOf(result), c.values);
}

// The first probe is the middle of 0 to count - 1: 22 / 2 = 11, 20 / 2 = 10 and 24 / 2 = 12. From
// there the values after it are collected upwards, then those before it downwards, so landing on
// 12 gives 12, 11, 10.
INSTANTIATE_TEST_SUITE_P(Cases, KeyIndexLookupOrder,
                         ::testing::Values(LandingCase{"lands_on_middle", 23, {11, 12, 10}},
                                           LandingCase{"lands_on_first", 21, {10, 11, 12}},
                                           LandingCase{"lands_on_last", 25, {12, 11, 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyIndexLookup, KeyZeroFindsNothingEvenWhenStored) {
  KeyIndexTable index = IndexOf({{0, 7}, {0, 8}, {5, 9}});
  index.Sort();
  LookupResult result;
  // A stale count shows that a lookup which finds nothing still resets the result.
  result.count = 3;
  index.Lookup(0, result);
  EXPECT_EQ(result.count, 0);
  index.Lookup(5, result);
  EXPECT_EQ(ValuesOf(result), std::vector<std::uint32_t>{9});
}

TEST(KeyIndexLookup, AbsentKeysFindNothing) {
  KeyIndexTable index = IndexOf({{10, 1}, {20, 2}, {0x80000000u, 3}, {0xFFFFFFF0u, 4}});
  index.Sort();
  LookupResult result;
  // Covers a key below the first one, keys in gaps between stored ones, the neighbour just under
  // 0x80000000 and a key above the last. Keys on both sides of the top bit show that the search
  // compares them as unsigned numbers.
  for (const std::uint32_t key : {1u, 15u, 25u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    result.count = 1;
    index.Lookup(key, result);
    EXPECT_EQ(result.count, 0) << "key " << key;
  }
  index.Lookup(0xFFFFFFF0u, result);
  EXPECT_EQ(ValuesOf(result), std::vector<std::uint32_t>{4});
  // A table without pairs counts as sorted, so it can be searched at once. The result still holds
  // one value from the lookup above, which has to be cleared.
  KeyIndexTable empty;
  empty.Lookup(10, result);
  EXPECT_EQ(result.count, 0);
}

TEST(KeyIndexLookup, KeyHeldTwentyThousandTimesGivesTheFirst16384Collected) {
  KeyIndexTable index;
  std::mt19937 rng(5);
  for (int i = 0; i < 1000; ++i) {
    // These keys are 1 to 6 and the last loop draws 8 to 107, so the block of sevens has exactly
    // 1000 pairs on each side once sorted.
    index.Add({1 + Draw(rng) % 6, Draw(rng)});
  }
  for (int i = 0; i < 20000; ++i) {
    index.Add({7, static_cast<std::uint32_t>(i)});
  }
  for (int i = 0; i < 1000; ++i) {
    index.Add({8 + Draw(rng) % 100, Draw(rng)});
  }
  index.Sort();
  // Over 22000 pairs the search lands on index 10999 (keys 7 fill 1000 … 20999):
  // collection takes 10999 … 20999, then 10998 downwards until 16384 are held.
  std::vector<std::uint32_t> expected;
  for (int i = 10999; i <= 20999; ++i) {
    expected.push_back(index.Get(i).value);
  }
  // The upward run gave 10001 values, so 6383 more are taken, down to index 4616. That is still
  // inside the block of sevens, as the key check confirms.
  for (int i = 10998; expected.size() < 16384; --i) {
    ASSERT_EQ(index.Get(i).key, 7u);
    expected.push_back(index.Get(i).value);
  }
  LookupResult result;
  index.Lookup(7, result);
  ASSERT_EQ(result.count, 16384);
  EXPECT_EQ(ValuesOf(result), expected);
}

// --- RemoveFingerprint -----------------------------------------------------------

TEST(KeyIndexRemove, RemovesOnlyThatFingerprintAndKeepsSortedFlag) {
  KeyIndexTable index = IndexOf({{5, PackIndexValue(2, 0)}, {7, PackIndexValue(4, 0)}, {9, PackIndexValue(2, 1)}});
  index.Sort();
  // Taking pairs out leaves the rest in order, so the flag can stay set without another sort.
  index.RemoveFingerprint(2);
  EXPECT_EQ(PairsOf(index), (std::vector<IndexPair>{{7, PackIndexValue(4, 0)}}));
  EXPECT_TRUE(index.Sorted());
}

TEST(KeyIndexRemove, KeepsOrderAndUnsortedFlagAndComparesSixteenBits) {
  std::vector<IndexPair> pairs;
  std::vector<IndexPair> kept;
  std::mt19937 rng(11);
  for (int i = 0; i < 3 * kPage; ++i) {
    const int f = static_cast<int>(Draw(rng) % 8);
    const IndexPair p{static_cast<std::uint32_t>(Draw(rng)), PackIndexValue(f, i % 1000)};
    pairs.push_back(p);
    if (f != 6) {
      kept.push_back(p);
    }
  }
  KeyIndexTable index = IndexOf(pairs);
  const std::int64_t capacity = index.Capacity();
  // 65542 and 6 have the same low 16 bits. The freed room stays with the table, so the capacity is
  // unchanged, and the survivors keep the order in which they were added.
  index.RemoveFingerprint(6 + 65536);  // the same fingerprint number in 16 bits
  EXPECT_FALSE(index.Sorted());
  EXPECT_EQ(index.Capacity(), capacity);
  EXPECT_EQ(PairsOf(index), kept);
}

// --- Sort ----------------------------------------------------------------------------

struct SortCase {
  const char* name;
  int count;
  // Makes the key of pair i, either from the generator or from i alone, so a case can fix the
  // order as well as the spread of its keys.
  std::function<std::uint32_t(std::mt19937&, int)> key;
};

// The sizes sit on and around page boundaries. The key patterns add many or only equal keys,
// descending input, keys that differ in bits 8 to 15 alone, and keys with the top bit set, which a
// signed comparison would wrongly put first.
const std::vector<SortCase> kSortCases = {
    {"empty", 0, [](std::mt19937& r, int) { return r(); }},
    {"one", 1, [](std::mt19937& r, int) { return r(); }},
    {"two_descending", 2, [](std::mt19937&, int i) { return static_cast<std::uint32_t>(10 - i); }},
    {"random_within_a_page", 1000, [](std::mt19937& r, int) { return r(); }},
    {"random_page_minus_one", kPage - 1, [](std::mt19937& r, int) { return r(); }},
    {"random_one_page", kPage, [](std::mt19937& r, int) { return r(); }},
    {"random_page_plus_one", kPage + 1, [](std::mt19937& r, int) { return r(); }},
    {"random_several_pages", 3 * kPage + 123, [](std::mt19937& r, int) { return r(); }},
    {"many_duplicates", 2 * kPage + 5, [](std::mt19937& r, int) { return 1 + r() % 50; }},
    {"top_bit_set", kPage + 77, [](std::mt19937& r, int) { return (r() % 2 ? 0x80000000u : 0u) | (r() % 1000); }},
    {"all_equal", kPage + 3, [](std::mt19937&, int) { return 0xDEADBEEFu; }},
    {"one_digit_varies", 5000, [](std::mt19937& r, int) { return 0x12340056u | ((r() % 256) << 8); }},
    {"descending", 2 * kPage, [](std::mt19937&, int i) { return 0xFFFFFFFFu - static_cast<std::uint32_t>(i); }},
};

class KeyIndexSortCases : public ::testing::TestWithParam<SortCase> {};

TEST_P(KeyIndexSortCases, MatchesStdSort) {
  const SortCase& c = GetParam();
  std::mt19937 rng(12345);
  std::vector<IndexPair> pairs;
  for (int i = 0; i < c.count; ++i) {
    // The value is the pair's position in the input, so every pair is unique and a lost, repeated
    // or mismatched pair shows up in the Canonical comparison even when keys are equal.
    pairs.push_back({c.key(rng, i), static_cast<std::uint32_t>(i)});
  }
  KeyIndexTable index = IndexOf(pairs);
  const std::int64_t capacity = index.Capacity();
  index.Sort();
  EXPECT_TRUE(index.Sorted());
  EXPECT_EQ(index.Count(), c.count);
  EXPECT_EQ(index.Capacity(), capacity);
  const std::vector<IndexPair> result = PairsOf(index);
  EXPECT_TRUE(KeysAscending(result));
  EXPECT_EQ(Canonical(result), Canonical(pairs));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyIndexSortCases, ::testing::ValuesIn(kSortCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyIndexSort, TrustsTheSortedFlagUntilMarkedUnsorted) {
  KeyIndexTable index = IndexOf({{9, 0}, {3, 1}});
  index.Sort();
  ASSERT_EQ(PairsOf(index), (std::vector<IndexPair>{{3, 1}, {9, 0}}));
  index.Put(0, {100, 2});  // out of order, flag untouched
  // Does nothing, since the flag is still set: the keys stay 100, 9. Only after MarkUnsorted does
  // Sort look at the pairs again and give 9, 100. Code that uses Put to break the order has to
  // call MarkUnsorted itself.
  index.Sort();
  EXPECT_EQ(index.Get(0).key, 100u);
  index.MarkUnsorted();
  index.Sort();
  EXPECT_EQ(PairsOf(index), (std::vector<IndexPair>{{9, 0}, {100, 2}}));
}

TEST(KeyIndexSort, CallsTheYieldHookDuringALongSort) {
  std::mt19937 rng(3);
  KeyIndexTable index;
  for (int i = 0; i < 4 * kPage; ++i) {
    index.Add({Draw(rng), static_cast<std::uint32_t>(i)});
  }
  int calls = 0;
  // With a zero interval every check of the clock yields.
  index.SetSortYield([&] { ++calls; }, std::chrono::milliseconds(0));
  index.Sort();
  EXPECT_GE(calls, 4);
  EXPECT_TRUE(KeysAscending(PairsOf(index)));
}

TEST(KeyIndexSort, ThrowingHookLeavesThePairsUnsortedButComplete) {
  std::mt19937 rng(4);
  std::vector<IndexPair> pairs;
  for (int i = 0; i < 3 * kPage; ++i) {
    pairs.push_back({Draw(rng), static_cast<std::uint32_t>(i)});
  }
  int calls = 0;
  {
    // A full run counts the yields first. The pairs are the same and the zero interval takes
    // timing out of the matter, so the count also tells where the last yield of the later runs
    // falls.
    KeyIndexTable index = IndexOf(pairs);
    index.SetSortYield([&] { ++calls; }, std::chrono::milliseconds(0));
    index.Sort();
  }
  // The lower bound keeps calls / 2 at 1 or more. Calls are numbered from 1, so a throwAt of 0
  // would never throw.
  ASSERT_GE(calls, 3);
  // A cancel early, in the middle and at the last yield of the sort.
  for (const int throwAt : {1, calls / 2, calls}) {
    KeyIndexTable index = IndexOf(pairs);
    int call = 0;
    index.SetSortYield(
        [&] {
          if (++call == throwAt) {
            throw std::runtime_error("cancelled");
          }
        },
        std::chrono::milliseconds(0));
    EXPECT_THROW(index.Sort(), std::runtime_error) << "throw at call " << throwAt;
    // The exception passes through Sort to the caller. The table may then hold the pairs in
    // another order, but it must hold all of them and must not claim to be sorted.
    EXPECT_FALSE(index.Sorted());
    EXPECT_EQ(Canonical(PairsOf(index)), Canonical(pairs)) << "throw at call " << throwAt;
    // A null hook turns yielding off, and the second Sort shows that the table is still usable
    // after the cancelled one.
    index.SetSortYield(nullptr);
    index.Sort();
    EXPECT_TRUE(KeysAscending(PairsOf(index)));
  }
}

// --- Lookup directory ---------------------------------------------------------------
//
// A sorted index answers lookups through its directory; Put drops the
// directory, so the same pairs can be searched both ways and must give the
// same values in the same order.

std::vector<std::vector<std::uint32_t>> LookupAll(const KeyIndexTable& index, const std::vector<std::uint32_t>& keys) {
  std::vector<std::vector<std::uint32_t>> answers;
  // One result serves all keys, so each lookup must replace what the previous one left. The
  // answers are copied out before the next lookup.
  LookupResult result;
  for (const std::uint32_t key : keys) {
    index.Lookup(key, result);
    answers.push_back(ValuesOf(result));
  }
  return answers;
}

std::vector<std::vector<std::uint32_t>> LookupAllWithoutDirectory(KeyIndexTable& index,
                                                                  const std::vector<std::uint32_t>& keys) {
  // Writes the first pair back unchanged, which drops the directory but leaves the pairs and the
  // sorted flag as they were. The table must hold at least one pair, and the directory is gone for
  // the caller too.
  index.Put(0, index.Get(0));
  return LookupAll(index, keys);
}

// Stored keys, their neighbours, and the ends of the key range.
std::vector<std::uint32_t> ProbeKeys(const std::vector<IndexPair>& pairs, std::mt19937& rng) {
  std::vector<std::uint32_t> keys = {1, 2, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  for (int i = 0; i < 3000; ++i) {
    // The pairs must not be empty, or the remainder would divide by zero. Below, k + 1 and k - 1
    // wrap as unsigned numbers, so 0xFFFFFFFF and 1 both lead to key 0, which finds nothing either
    // way.
    const std::uint32_t k = pairs[Draw(rng) % pairs.size()].key;
    keys.push_back(k);
    keys.push_back(k + 1);
    keys.push_back(k - 1);
  }
  return keys;
}

struct DirectoryCase {
  const char* name;
  int count;
  std::uint32_t keyRange;  // 0: full 32-bit range
};

class KeyIndexDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(KeyIndexDirectory, SortedLookupsMatchThePlainSearch) {
  const DirectoryCase& c = GetParam();
  std::mt19937 rng(77);
  std::vector<IndexPair> pairs;
  for (int i = 0; i < c.count; ++i) {
    const std::uint32_t r = Draw(rng);
    // Key 0 is kept out because a lookup never finds it, which would break the count of found keys
    // at the end.
    pairs.push_back({c.keyRange == 0 ? std::max(r, 1U) : 1 + r % c.keyRange, static_cast<std::uint32_t>(i)});
  }
  pairs.push_back({0xFFFFFFFFu, 1});
  pairs.push_back({1, 2});
  KeyIndexTable index = IndexOf(pairs);
  index.Sort();
  const std::vector<std::uint32_t> keys = ProbeKeys(pairs, rng);
  const auto fast = LookupAll(index, keys);
  EXPECT_EQ(fast, LookupAllWithoutDirectory(index, keys));
  std::size_t found = 0;
  for (const auto& values : fast) {
    found += values.empty() ? 0 : 1;
  }
  // Each of the 3000 stored keys among the probes must be found. Without this check, two searches
  // that both returned nothing would agree and pass.
  EXPECT_GE(found, 3000u);
}

TEST_P(KeyIndexDirectory, MergedAndRemovedLookupsMatchThePlainSearch) {
  const DirectoryCase& c = GetParam();
  std::mt19937 rng(78);
  auto key = [&] { return c.keyRange == 0 ? std::max(Draw(rng), 1U) : 1 + Draw(rng) % c.keyRange; };
  std::vector<IndexPair> pairs;
  KeyIndexTable target;
  for (int i = 0; i < c.count; ++i) {
    // Spreads the pairs evenly over fingerprints 0, 2, 4, 6 and 8, so the removal at the end takes
    // out pairs all over the table. Merged pairs use 99 and are not touched by it.
    pairs.push_back({key(), PackIndexValue(2 * (i % 5), i)});
    target.Add(pairs.back());
  }
  target.Sort();
  // Small merges keep the directory's width; the last one doubles the count.
  for (const int n : {1, 100, 15500, c.count}) {
    KeyIndexTable single;
    for (int i = 0; i < n; ++i) {
      pairs.push_back({key(), PackIndexValue(99, i)});
      single.Add(pairs.back());
    }
    single.Merge(target);
    const std::vector<std::uint32_t> keys = ProbeKeys(pairs, rng);
    const auto fast = LookupAll(target, keys);
    // A fresh table filled in merged order but never sorted is searched without a directory. Using
    // LookupAllWithoutDirectory here would drop the target's own directory, and the next merge
    // would no longer have one to update.
    KeyIndexTable plain = IndexOf(PairsOf(target));
    EXPECT_EQ(fast, LookupAll(plain, keys)) << "after merging " << n;
  }
  target.RemoveFingerprint(4);
  // The pairs still include the removed ones, so some probes ask for keys that may have left the
  // table.
  const std::vector<std::uint32_t> keys = ProbeKeys(pairs, rng);
  const auto fast = LookupAll(target, keys);
  EXPECT_EQ(fast, LookupAllWithoutDirectory(target, keys));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyIndexDirectory,
                         ::testing::Values(DirectoryCase{"random", 3 * kPage, 0},
                                           DirectoryCase{"tiny", 20, 0},
                                           DirectoryCase{"duplicates", 50000, 3000},
                                           DirectoryCase{"low_keys_only", 40000, 1 << 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Merge ----------------------------------------------------------------------------

TEST(KeyIndexMerge, MergesSourceIntoTarget) {
  KeyIndexTable target = IndexOf({{1, 10}, {8, 11}, {9, 12}});
  target.Sort();
  KeyIndexTable source = IndexOf({{8, 20}, {3, 21}});
  // The source is handed over unsorted. Merge sorts it in place, which is why its flag is set
  // afterwards, while the target was sorted beforehand by the caller.
  source.Merge(target);
  EXPECT_EQ(target.Count(), 5);
  EXPECT_TRUE(target.Sorted());
  EXPECT_TRUE(source.Sorted());
  const std::vector<IndexPair> merged = PairsOf(target);
  std::vector<std::uint32_t> keys;
  for (const IndexPair& p : merged) {
    keys.push_back(p.key);
  }
  // Both pairs with key 8 must be present, but which comes first is open, so keys and full pairs
  // are compared separately.
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{1, 3, 8, 8, 9}));
  EXPECT_EQ(Canonical(merged), Canonical({{1, 10}, {8, 11}, {9, 12}, {8, 20}, {3, 21}}));
}

struct MergeCase {
  const char* name;
  int targetCount;
  int sourceCount;
  std::uint32_t keyRange;  // 0: full 32-bit range
};

class KeyIndexMergeRandom : public ::testing::TestWithParam<MergeCase> {};

TEST_P(KeyIndexMergeRandom, MatchesSortedUnion) {
  const MergeCase& c = GetParam();
  std::mt19937 rng(2024);
  // The remainder is at most 0xFFFFFFFE, so adding 1 cannot wrap and the full range gives 1 to
  // 0xFFFFFFFF, without key 0.
  auto key = [&]() -> std::uint32_t { return c.keyRange == 0 ? 1 + Draw(rng) % 0xFFFFFFFFu : 1 + Draw(rng) % c.keyRange; };
  std::vector<IndexPair> all;
  KeyIndexTable target;
  for (int i = 0; i < c.targetCount; ++i) {
    const IndexPair p{key(), static_cast<std::uint32_t>(i)};
    target.Add(p);
    all.push_back(p);
  }
  target.Sort();
  KeyIndexTable source;
  for (int i = 0; i < c.sourceCount; ++i) {
    // The top bit marks pairs from the source. No value occurs in both tables, so equal keys from
    // the two sides can still be told apart.
    const IndexPair p{key(), 0x80000000u + static_cast<std::uint32_t>(i)};
    source.Add(p);
    all.push_back(p);
  }
  source.Merge(target);
  EXPECT_EQ(target.Count(), c.targetCount + c.sourceCount);
  EXPECT_GE(target.Capacity(), target.Count());
  const std::vector<IndexPair> merged = PairsOf(target);
  EXPECT_TRUE(KeysAscending(merged));
  EXPECT_EQ(Canonical(merged), Canonical(all));
}

// The cases vary which side is larger, include an empty one on either side, and cross a page
// boundary: 2 * kPage - 10 plus 30 pairs ends 20 pairs into the third page.
INSTANTIATE_TEST_SUITE_P(Cases, KeyIndexMergeRandom,
                         ::testing::Values(MergeCase{"small_into_large", kPage + 500, 1550, 0},
                                           MergeCase{"large_into_small", 300, kPage + 2, 0},
                                           MergeCase{"into_empty", 0, 1000, 0},
                                           MergeCase{"empty_source", 1000, 0, 0},
                                           MergeCase{"many_duplicates", 20000, 15500, 40},
                                           MergeCase{"across_pages", 2 * kPage - 10, 30, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// One pair is in order by nature, yet Add left the flag cleared. Merge does not set it, so a
// caller who wants a sorted target has to call Sort before merging.
TEST(KeyIndexMerge, LeavesTargetFlagAlone) {
  KeyIndexTable target = IndexOf({{1, 0}});
  ASSERT_FALSE(target.Sorted());
  KeyIndexTable source = IndexOf({{2, 0}});
  source.Merge(target);
  EXPECT_FALSE(target.Sorted());
  EXPECT_EQ(target.Count(), 2);
}

// The refusal must come before any change, so the single pair is still there after the exception.
TEST(KeyIndexMerge, RefusesToMergeIntoItself) {
  KeyIndexTable index = IndexOf({{1, 0}});
  EXPECT_THROW(index.Merge(index), std::invalid_argument);
  EXPECT_EQ(index.Count(), 1);
}

}  // namespace
}  // namespace kaz
