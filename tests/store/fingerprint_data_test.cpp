/*
 * Checks the in-memory fingerprint: a 132-byte header followed by 32-bit keys, held either in
 * blocks of 8192 or, after Consolidate() or AttachRecord(), in one contiguous record. Most tests
 * append numbered keys with Counting() and read them back with KeysOf(), which goes through the
 * block interface and so works for both forms. Other groups cover the block cursor, rejected
 * records, copying between fingerprints, index entries and the header bytes. The last tests cover
 * CaptureRecording, which holds a replaceable fingerprint. Appending needs the block form;
 * ClearKeys() returns a record-backed fingerprint to it.
 */
#include "store/fingerprint_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/capture_recording.h"
#include "store/index_value.h"
#include "store/key_index_table.h"
#include "store/store_errors.h"

namespace kaz {
namespace {

// Keys 1, 2, 3, … so that every position is recognisable.
std::vector<std::uint32_t> Counting(int n, std::uint32_t start = 1) {
  std::vector<std::uint32_t> keys(static_cast<std::size_t>(n));
  std::iota(keys.begin(), keys.end(), start);
  return keys;
}

// Joins the blocks in order. The partial block comes directly after the full ones, so its index
// equals FullBlockCount().
std::vector<std::uint32_t> KeysOf(const IFingerprint& fp) {
  std::vector<std::uint32_t> keys;
  const int blocks = fp.FullBlockCount() + (fp.HasPartialBlock() ? 1 : 0);
  for (int k = 0; k < blocks; ++k) {
    const auto block = fp.Block(k);
    keys.insert(keys.end(), block.begin(), block.end());
  }
  return keys;
}

// The count and the size are independent, so a record can be built whose header contradicts its
// length. Below the header size the count is left out, because the copy would run past the buffer.
std::vector<std::uint8_t> RecordWith(std::int32_t keyCount, std::size_t size) {
  std::vector<std::uint8_t> record(size, 0);
  if (size >= kHeaderSize) {
    std::memcpy(record.data() + kKeyCountOffset, &keyCount, sizeof keyCount);
  }
  return record;
}

// --- Blocks ----------------------------------------------------------------------

struct BlockCase {
  int keys;
  int full;
  bool partial;
  // Zero when the key count is a multiple of 8192, since a block that is exactly full counts as
  // full and not as partial.
  int partialLength;
};

class FingerprintDataBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(FingerprintDataBlocks, SplitsKeysIntoBlocksOf8192) {
  const BlockCase& c = GetParam();
  FingerprintData fp;
  fp.AddKeys(Counting(c.keys));
  EXPECT_EQ(fp.KeyCount(), c.keys);
  EXPECT_EQ(fp.FullBlockCount(), c.full);
  EXPECT_EQ(fp.HasPartialBlock(), c.partial);
  EXPECT_EQ(fp.PartialBlockLength(), c.partialLength);
  // Header plus four bytes per key: the largest case, 24581 keys, gives 132 + 98324 = 98456 bytes.
  EXPECT_EQ(fp.RecordSize(), 132 + 4 * static_cast<std::int64_t>(c.keys));
  for (int k = 0; k < c.full; ++k) {
    EXPECT_EQ(fp.Block(k).size(), 8192u);
  }
  if (c.partial) {
    EXPECT_EQ(fp.Block(c.full).size(), static_cast<std::size_t>(c.partialLength));
  }
  EXPECT_EQ(KeysOf(fp), Counting(c.keys));
}

INSTANTIATE_TEST_SUITE_P(Cases, FingerprintDataBlocks,
                         ::testing::Values(BlockCase{0, 0, false, 0}, BlockCase{1, 0, true, 1},
                                           BlockCase{8191, 0, true, 8191}, BlockCase{8192, 1, false, 0},
                                           BlockCase{8193, 1, true, 1}, BlockCase{3 * 8192 + 5, 3, true, 5}));

// A fingerprint grown by several appends must equal one grown at once.
struct AppendCase {
  const char* name;
  std::vector<int> pieces;
  // Expected size of each block, the partial one last. For the pieces 5, 20000 and 3 the total is
  // 20008 = 2 · 8192 + 3624.
  std::vector<std::size_t> blockSizes;
};

class FingerprintDataAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(FingerprintDataAppend, AppendsAcrossBlocks) {
  const AppendCase& c = GetParam();
  FingerprintData fp;
  std::uint32_t next = 1;
  int total = 0;
  for (const int n : c.pieces) {
    // Each piece goes on counting where the last one ended, so a lost, doubled or misplaced key
    // shows up in the comparison with Counting(total).
    fp.AddKeys(Counting(n, next));
    next += static_cast<std::uint32_t>(n);
    total += n;
  }
  EXPECT_EQ(fp.KeyCount(), total);
  EXPECT_EQ(KeysOf(fp), Counting(total));
  std::vector<std::size_t> sizes;
  for (int k = 0; k < fp.FullBlockCount() + (fp.HasPartialBlock() ? 1 : 0); ++k) {
    sizes.push_back(fp.Block(k).size());
  }
  EXPECT_EQ(sizes, c.blockSizes);
  // The header carries its own copy of the count, which has to follow each append. It is copied
  // out bytewise, so the field's alignment doesn't matter.
  std::int32_t stored = 0;
  std::memcpy(&stored, fp.Header().data() + kKeyCountOffset, sizeof stored);
  EXPECT_EQ(stored, total);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FingerprintDataAppend,
    ::testing::Values(AppendCase{"fills_partial_then_new_block", {8190, 100}, {8192, 98}},
                      AppendCase{"exactly_fills_partial", {8000, 192}, {8192}},
                      AppendCase{"whole_blocks_after_full", {8192, 16384}, {8192, 8192, 8192}},
                      AppendCase{"spans_several_blocks", {5, 20000, 3}, {8192, 8192, 3624}},
                      AppendCase{"capture_steps_of_32", std::vector<int>(300, 32), {8192, 1408}},
                      AppendCase{"empty_appends", {0, 10, 0}, {10}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fails the allocation of the nth block (counting from 1) from now on.
class FailingFingerprint : public FingerprintData {
 public:
  // Set it after the preparing appends, as each new block counts it down. At 0 nothing fails,
  // because the decrement goes straight to -1; after a failure it stands at 0 again, so the next
  // allocation succeeds.
  int failAt = 0;

 protected:
  std::unique_ptr<KeyBlock> NewBlock() override {
    if (--failAt == 0) {
      throw std::bad_alloc();
    }
    return FingerprintData::NewBlock();
  }
};

TEST(FingerprintDataAddKeys, AllocationFailureLeavesTheFingerprintAsBefore) {
  FailingFingerprint fp;
  // Two places stay free in the first block. The later append of 20000 keys fills them and needs
  // blocks for the other 19998: 8192 + 8192 + 3614.
  fp.AddKeys(Counting(8190));
  const std::vector<std::uint8_t> before = fp.CopyRecord();
  fp.failAt = 2;  // the second of the three new blocks this append needs
  EXPECT_THROW(fp.AddKeys(Counting(20000, 9000)), std::bad_alloc);
  EXPECT_EQ(fp.KeyCount(), 8190);
  EXPECT_EQ(fp.FullBlockCount(), 0);
  // Comparing whole records also covers the key count in the header, which the getters above may
  // not reveal.
  EXPECT_EQ(fp.CopyRecord(), before);
  fp.failAt = 0;
  // Keys 8191 and 8192 belong in the two places the failed append may already have written to, so
  // this shows that they are free again and that no stale key remains.
  fp.AddKeys(Counting(100, 8191));
  EXPECT_EQ(KeysOf(fp), Counting(8290));
}

TEST(FingerprintDataAddKeys, AllocationFailureInAddRangeUndoesEveryPiece) {
  FingerprintData source;
  source.AddKeys(Counting(30000));
  FailingFingerprint fp;
  fp.AddKeys(Counting(10));
  fp.failAt = 3;  // pieces of the range get blocks one by one; the third fails
  // The range has 28901 keys; with the 10 present that makes 28911, or three full blocks and 4335
  // keys. One block exists already, so the third new one is the last, and undoing has to reach
  // back over the pieces copied before it.
  EXPECT_THROW(fp.AddRange(source, 100, 29000), std::bad_alloc);
  EXPECT_EQ(fp.KeyCount(), 10);
  EXPECT_EQ(KeysOf(fp), Counting(10));
}

TEST(FingerprintDataAddKeys, RecordBackedFingerprintIsNotAppendedTo) {
  FingerprintData fp;
  fp.AddKeys(Counting(5));
  fp.Consolidate();
  // A consolidated fingerprint has its keys in one record buffer and refuses to grow. ClearKeys()
  // makes it appendable again, at the cost of the keys.
  EXPECT_THROW(fp.AddKeys(Counting(1)), std::logic_error);
  EXPECT_EQ(fp.KeyCount(), 5);
}

// --- Cursor ------------------------------------------------------------------------

struct Piece {
  // One block's share of a key range; first and last are inclusive offsets within that block, so
  // an empty share has last = first - 1.
  int block;
  int first;
  int last;
  friend bool operator==(const Piece&, const Piece&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Piece.
// Failed comparisons then show the pieces in readable form.
void PrintTo(const Piece& p, std::ostream* os) { *os << "(" << p.block << ", " << p.first << " … " << p.last << ")"; }

std::vector<Piece> Walk(int from, int to) {
  std::vector<Piece> pieces;
  // The piece is recorded before lastRange is tested, because even an empty range yields one
  // piece, for example (0, 0, -1).
  BlockCursor c = BlockCursor::First(from, to);
  for (;;) {
    pieces.push_back({c.block, c.first, c.last});
    // The limit of 100 pieces ends the loop if a cursor never reports its last range, so the test
    // fails instead of hanging.
    if (c.lastRange || pieces.size() > 100) {
      break;
    }
    c.Next();
  }
  return pieces;
}

// from and to are inclusive key positions. In "three_blocks", position 20000 lies in block 2 at
// offset 20000 - 16384 = 3616. An empty range is written with to = from - 1.
struct RangeCase {
  const char* name;
  int from;
  int to;
  std::vector<Piece> pieces;
};

class FingerprintDataRangeCases : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FingerprintDataRangeCases, WalksBlockByBlock) {
  const RangeCase& c = GetParam();
  EXPECT_EQ(Walk(c.from, c.to), c.pieces);
  // The fingerprint has no keys and still returns the same first piece as the bare cursor, so
  // FirstRange() works from the positions alone. Callers have to keep the range within the key
  // count themselves.
  FingerprintData fp;
  const BlockCursor viaFingerprint = fp.FirstRange(c.from, c.to);
  EXPECT_EQ((Piece{viaFingerprint.block, viaFingerprint.first, viaFingerprint.last}), c.pieces.front());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FingerprintDataRangeCases,
    ::testing::Values(RangeCase{"three_blocks", 0, 20000, {{0, 0, 8191}, {1, 0, 8191}, {2, 0, 3616}}},
                      RangeCase{"inside_one_block", 100, 200, {{0, 100, 200}}},
                      RangeCase{"straddles_a_boundary", 8000, 8300, {{0, 8000, 8191}, {1, 0, 108}}},
                      RangeCase{"one_key_each_side", 8191, 8192, {{0, 8191, 8191}, {1, 0, 0}}},
                      RangeCase{"ends_on_block_end", 8192, 16383, {{1, 0, 8191}}},
                      RangeCase{"empty_fingerprint", 0, -1, {{0, 0, -1}}},
                      RangeCase{"empty_at_block_start", 8192, 8191, {{1, 0, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FingerprintDataRange, NextFromTheMiddleOfABlockIsRejected) {
  FingerprintData fp;
  BlockCursor c = fp.FirstRange(0, 20000);
  // After the first piece a cursor has to stand at the start of a block. 8197 is 8192 + 5, inside
  // block 1, and NextRange() refuses it.
  c.nextPosition = 8197;
  try {
    fp.NextRange(c);
    FAIL() << "no error";
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Block starting-value invalid.");
  }
}

// --- Records -----------------------------------------------------------------------

struct BadRecordCase {
  const char* name;
  std::int32_t keyCount;
  std::size_t size;
};

class FingerprintDataBadRecord : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(FingerprintDataBadRecord, IsRejectedAndChangesNothing) {
  const BadRecordCase& c = GetParam();
  FingerprintData fp;
  fp.AddKeys(Counting(20));
  fp.SetName("Kept");
  std::vector<std::uint8_t> record = RecordWith(c.keyCount, c.size);
  try {
    // std::move only permits the takeover. AttachRecord() has to check the record before it moves
    // anything, or the caller's vector would be lost and the size check below would fail.
    fp.AttachRecord(std::move(record));
    FAIL() << "accepted";
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Wrong header in fingerprint.");
  }
  EXPECT_EQ(record.size(), c.size);  // not taken over
  EXPECT_EQ(KeysOf(fp), Counting(20));
  EXPECT_EQ(fp.Name(), "Kept");
  EXPECT_FALSE(fp.RecordBacked());
  // The constructor applies the same checks, so no object comes into being from a bad record.
  EXPECT_THROW(FingerprintData{RecordWith(c.keyCount, c.size)}, StoreError);
}

// Ten keys need 132 + 40 = 172 bytes, hence the failures at 171 and 173. For a count of -1 the
// formula gives 128, so a bare size comparison would accept that buffer. The counts from 2^30
// upwards match their sizes only in 32-bit arithmetic, so the size has to be computed in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FingerprintDataBadRecord,
    ::testing::Values(BadRecordCase{"one_byte_short", 10, 171}, BadRecordCase{"one_byte_long", 10, 173},
                      BadRecordCase{"no_room_for_header", 0, 100}, BadRecordCase{"empty_buffer", 0, 0},
                      BadRecordCase{"negative_count", -1, 132},
                      BadRecordCase{"negative_count_matching_in_32_bits", -1, 128},
                      // 132 + 4·2^30 is 132 again once cut to 32 bits.
                      BadRecordCase{"count_wrapping_32_bits", 0x40000000, 132},
                      BadRecordCase{"count_wrapping_32_bits_plus_one", 0x40000001, 136}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FingerprintDataRecord, ZeroKeysIsAHeaderOnly) {
  FingerprintData fp;
  // A new header is zero throughout, which also makes zero flags mean enabled, as the last check
  // of this test confirms for a loaded record.
  EXPECT_EQ(fp.CopyRecord(), std::vector<std::uint8_t>(132, 0));
  FingerprintData loaded(RecordWith(0, 132));
  EXPECT_TRUE(loaded.RecordBacked());
  EXPECT_EQ(loaded.KeyCount(), 0);
  EXPECT_EQ(loaded.FullBlockCount(), 0);
  EXPECT_FALSE(loaded.HasPartialBlock());
  EXPECT_EQ(loaded.Record().size(), 132u);
  EXPECT_TRUE(loaded.Enabled());
}

TEST(FingerprintDataRecord, CopyRecordAndConsolidateRoundTrip) {
  // The fixed seed gives the same keys on each run. Keys of arbitrary bits would reveal a changed
  // or swapped byte that small counting numbers might hide.
  std::mt19937 rng(99);
  std::vector<std::uint32_t> keys(20000);
  for (auto& k : keys) {
    k = static_cast<std::uint32_t>(rng());
  }
  FingerprintData fp;
  fp.SetName("Artist - Title");
  fp.SetSerial(-77);
  fp.SetFlags(2);
  // The split at 9000 lies inside the second block, so the second append starts in a partly filled
  // block.
  fp.AddKeys(std::span(keys).first(9000));
  fp.AddKeys(std::span(keys).subspan(9000));
  const std::vector<std::uint8_t> record = fp.CopyRecord();
  ASSERT_EQ(record.size(), 132u + 4 * 20000);
  EXPECT_EQ(0, std::memcmp(record.data(), fp.Header().data(), 132));
  // Keys stand in the record in memory order without gaps, directly behind the header.
  EXPECT_EQ(0, std::memcmp(record.data() + 132, keys.data(), 4 * keys.size()));

  fp.Consolidate();
  EXPECT_TRUE(fp.RecordBacked());
  // Consolidating changes only where the keys are stored: record, keys, name, serial and flags
  // have to read the same as before.
  EXPECT_EQ(fp.CopyRecord(), record);
  EXPECT_TRUE(std::equal(fp.Record().begin(), fp.Record().end(), record.begin(), record.end()));
  EXPECT_EQ(KeysOf(fp), keys);
  // The first key of the second block, where an error in splitting a position into block and
  // offset would show.
  EXPECT_EQ(fp.Key(8192), keys[8192]);
  EXPECT_EQ(fp.Name(), "Artist - Title");
  EXPECT_EQ(fp.Serial(), -77);
  EXPECT_EQ(fp.Flags(), 2);

  // The fingerprint takes over the vector it is given, so it gets a copy and the original remains
  // for the comparison.
  FingerprintData loaded{std::vector<std::uint8_t>(record)};
  EXPECT_EQ(loaded.CopyRecord(), record);
  EXPECT_EQ(loaded.FullBlockCount(), 2);
  EXPECT_EQ(loaded.PartialBlockLength(), 20000 - 16384);
}

TEST(FingerprintDataRecord, BlocksOfAnAttachedRecordCanBeCodedInPlace) {
  FingerprintData fp{RecordWith(0, 132)};
  std::vector<std::uint8_t> record = RecordWith(3, 132 + 12);
  const std::uint32_t words[] = {5, 0, 2};
  std::memcpy(record.data() + 132, words, sizeof words);
  // The fingerprint is already backed by an empty record; attaching another replaces it.
  fp.AttachRecord(std::move(record));
  // The span refers to the record's own bytes, so writing through it changes the record. XOR with
  // the already decoded predecessor turns 5, 0, 2 into 5, 5 ^ 0 = 5 and 5 ^ 2 = 7.
  const std::span<std::uint32_t> block = fp.Block(0);
  for (std::size_t i = 1; i < block.size(); ++i) {
    block[i] ^= block[i - 1];
  }
  EXPECT_EQ(KeysOf(fp), (std::vector<std::uint32_t>{5, 5, 7}));
  // Lowest byte of the third key in little-endian order, read from the record itself to show that
  // the decoding reached it.
  EXPECT_EQ(fp.Record()[132 + 8], 7);
}

TEST(FingerprintDataRecord, ClearKeysKeepsTheHeaderAndAllowsAppending) {
  FingerprintData fp;
  fp.SetName("Name");
  fp.AddKeys(Counting(9000));
  fp.Consolidate();
  // Drops the record buffer as well as the keys, so the fingerprint is back in block form and
  // accepts the append below.
  fp.ClearKeys();
  EXPECT_FALSE(fp.RecordBacked());
  EXPECT_EQ(fp.KeyCount(), 0);
  EXPECT_EQ(fp.RecordSize(), 132);
  EXPECT_EQ(fp.Name(), "Name");
  fp.AddKeys(Counting(3));
  EXPECT_EQ(KeysOf(fp), Counting(3));
}

// --- Copying keys between fingerprints --------------------------------------------------

struct AddRangeCase {
  const char* name;
  int from;
  int to;
};

class FingerprintDataAddRangeCases : public ::testing::TestWithParam<AddRangeCase> {};

TEST_P(FingerprintDataAddRangeCases, AppendsTheSourceKeys) {
  const AddRangeCase& c = GetParam();
  // These keys start at 1000000, so they can't be confused with the 100 keys already in the
  // destination.
  const std::vector<std::uint32_t> sourceKeys = Counting(30000, 1000000);
  for (const bool consolidated : {false, true}) {
    FingerprintData source;
    source.AddKeys(sourceKeys);
    if (consolidated) {
      source.Consolidate();
    }
    FingerprintData fp;
    // The 100 keys put the destination out of step with the source, so a full source block has to
    // be split over two destination blocks.
    fp.AddKeys(Counting(100));
    fp.AddRange(source, c.from, c.to);
    std::vector<std::uint32_t> expected = Counting(100);
    if (c.to >= c.from) {
      // to is inclusive, hence the + 1 for the end iterator.
      expected.insert(expected.end(), sourceKeys.begin() + c.from, sourceKeys.begin() + c.to + 1);
    }
    EXPECT_EQ(KeysOf(fp), expected) << (consolidated ? "record-backed source" : "block source");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FingerprintDataAddRangeCases,
                         ::testing::Values(AddRangeCase{"inside_a_block", 10, 20},
                                           AddRangeCase{"across_two_boundaries", 8000, 16500},
                                           AddRangeCase{"whole_source", 0, 29999},
                                           AddRangeCase{"single_key", 8192, 8192},
                                           AddRangeCase{"empty", 8192, 8191}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FingerprintDataAddRange, RejectsRangesOutsideTheSource) {
  FingerprintData source;
  source.AddKeys(Counting(50));
  FingerprintData fp;
  // Fifty keys have the positions 0 to 49, and as the end is inclusive, 50 is one too far. Both
  // rejected calls have to leave the destination empty.
  EXPECT_THROW(fp.AddRange(source, 0, 50), std::out_of_range);
  EXPECT_THROW(fp.AddRange(source, -1, 10), std::out_of_range);
  EXPECT_EQ(fp.KeyCount(), 0);
}

TEST(FingerprintDataAddRange, AddAllCopiesEveryKeyIncludingFromItself) {
  FingerprintData source;
  source.AddKeys(Counting(8200));
  FingerprintData fp;
  fp.AddAll(source);
  EXPECT_EQ(KeysOf(fp), Counting(8200));
  // Here the source grows while it is being read. The range has to be fixed at the first 8200 keys
  // beforehand, or the copy would go on into the keys it has just appended.
  fp.AddAll(fp);
  std::vector<std::uint32_t> twice = Counting(8200);
  const std::vector<std::uint32_t> again = Counting(8200);
  twice.insert(twice.end(), again.begin(), again.end());
  EXPECT_EQ(KeysOf(fp), twice);
  FingerprintData empty;
  fp.AddAll(empty);
  EXPECT_EQ(fp.KeyCount(), 16400);
}

// --- Index ----------------------------------------------------------------------------------

TEST(FingerprintDataAddToIndex, SkipsSilenceAndPacksPositions) {
  FingerprintData fp;
  fp.AddKeys(std::vector<std::uint32_t>{5, 0, 7});
  KeyIndexTable index;
  // The keys go in under slot 4 with positions starting at 100. The zero key gets no entry but
  // still takes up position 101, so 7 is stored with 102.
  fp.AddToIndex(index, 4, 100);
  ASSERT_EQ(index.Count(), 2);
  EXPECT_EQ(index.Get(0), (IndexPair{5, PackIndexValue(4, 100)}));
  EXPECT_EQ(index.Get(1), (IndexPair{7, PackIndexValue(4, 102)}));
  // The keys 5 and 7 happen to be in order, but the table still counts as unsorted after entries
  // are added this way.
  EXPECT_FALSE(index.Sorted());
}

TEST(FingerprintDataAddToIndex, PositionsRunOnAcrossBlocks) {
  FingerprintData fp;
  fp.AddKeys(Counting(8200));
  fp.Consolidate();
  KeyIndexTable index;
  fp.AddToIndex(index, 3, 0);
  ASSERT_EQ(index.Count(), 8200);
  // Positions don't restart with a block: the first key of the second block, 8193, has position
  // 8192.
  for (int i = 0; i < 8200; ++i) {
    ASSERT_EQ(index.Get(i), (IndexPair{static_cast<std::uint32_t>(i + 1), PackIndexValue(3, i)})) << i;
  }
}

// --- Header fields --------------------------------------------------------------------------------

TEST(FingerprintDataHeader, NameIsCutTo108Characters) {
  FingerprintData fp;
  std::string name;
  for (int i = 0; i < 120; ++i) {
    name += static_cast<char>('A' + i % 26);
  }
  fp.SetName(name);
  // The first header byte is the stored length of the name; the name's bytes follow it.
  EXPECT_EQ(fp.Header()[0], 108);
  EXPECT_EQ(fp.Name(), name.substr(0, 108));
  // 108 characters of two UTF-8 bytes each still fit: the limit counts stored bytes.
  std::string accented;
  for (int i = 0; i < 110; ++i) {
    accented += "\xC3\xA9";  // é
  }
  fp.SetName(accented);
  EXPECT_EQ(fp.Header()[0], 108);
  // As é takes one byte in Windows-1252, 108 of the 110 characters are kept, and they read back as
  // 216 bytes of UTF-8.
  EXPECT_EQ(fp.Name(), accented.substr(0, 216));
}

TEST(FingerprintDataHeader, NameIsStoredAsWindows1252OrElseUtf8) {
  FingerprintData fp;
  fp.SetName("Beyonc\xC3\xA9 - D\xC3\xA9j\xC3\xA0 vu");
  EXPECT_EQ(fp.Name(), "Beyonc\xC3\xA9 - D\xC3\xA9j\xC3\xA0 vu");
  // The length byte 17 counts the stored bytes, in which each accented letter is a single
  // Windows-1252 byte.
  const std::uint8_t expected[] = {17, 'B', 'e', 'y', 'o', 'n', 'c', 0xE9, ' ', '-', ' ', 'D', 0xE9, 'j', 0xE0, ' ', 'v', 'u'};
  EXPECT_EQ(0, std::memcmp(fp.Header().data(), expected, sizeof expected));
  // Windows-1252 lacks these: the field holds the name's UTF-8, its length
  // byte counts bytes.
  const std::string other = "\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0 - \xCE\xA9";  // 宇多田 - Ω
  fp.SetName(other);
  EXPECT_EQ(fp.Name(), other);
  EXPECT_EQ(fp.Header()[0], other.size());
  EXPECT_EQ(0, std::memcmp(fp.Header().data() + 1, other.data(), other.size()));
  // A shorter name leaves no trace of the longer one.
  fp.SetName("ab");
  // "ab" takes up bytes 1 and 2. Byte 3 held part of the longer name, so SetName() has to clear
  // the rest of the field.
  EXPECT_EQ(fp.Header()[3], 0);
}

TEST(FingerprintDataHeader, ForeignNameLengthBeyondTheFieldIsClamped) {
  std::vector<std::uint8_t> record = RecordWith(0, 132);
  // The name field has 108 bytes and the serial begins at offset 109. Without the clamp, a length
  // of 200 would read on into the serial and beyond.
  record[0] = 200;
  std::memset(record.data() + 1, 'x', 108);
  record[109] = 'S';  // first serial byte, must not leak into the name
  FingerprintData fp{std::move(record)};
  EXPECT_EQ(fp.Name(), std::string(108, 'x'));
}

TEST(FingerprintDataHeader, SerialAndFlagsLiveAtTheirOffsets) {
  FingerprintData fp;
  fp.SetSerial(0x0102030405060708);
  // The serial is stored with its lowest byte first, in bytes 109 to 116.
  const std::uint8_t serialBytes[] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(0, std::memcmp(fp.Header().data() + 109, serialBytes, 8));
  fp.SetSerial(INT64_MAX);
  EXPECT_EQ(fp.Serial(), INT64_MAX);
  fp.SetSerial(-2);
  EXPECT_EQ(fp.Serial(), -2);
  fp.SetFlags(2);
  EXPECT_EQ(fp.Header()[127], 2);
  EXPECT_EQ(fp.Flags(), 2);
  // Writing the serial and the flags must not spill into the name field in front of them.
  EXPECT_EQ(fp.Name(), "");
}

TEST(FingerprintDataHeader, EnabledFlag) {
  FingerprintData fp;
  EXPECT_TRUE(fp.Enabled());
  fp.SetEnabled(false);
  EXPECT_FALSE(fp.Enabled());
  fp.SetEnabled(true);
  EXPECT_TRUE(fp.Enabled());
}

TEST(FingerprintDataHeader, SharedThroughTheInterface) {
  std::shared_ptr<IFingerprint> fp = std::make_shared<FingerprintData>();
  fp->AddKeys(Counting(3));
  FingerprintData& object = fp->Instance();
  // Instance() returns the very object behind the interface and not a copy, so changes made
  // through either are seen by both.
  EXPECT_EQ(&object, fp.get());
  EXPECT_EQ(object.KeyCount(), 3);
}

// --- Recordings ---------------------------------------------------------------------------------------

TEST(CaptureRecordingTest, StartsWithANamedEmptyFingerprint) {
  CaptureRecording rec(std::string(120, 'n'));
  const std::shared_ptr<IFingerprint> fp = rec.Fingerprint();
  ASSERT_TRUE(fp);
  // The constructor passes the name through the same cut to 108 characters as SetName().
  EXPECT_EQ(fp->Name(), std::string(108, 'n'));
  EXPECT_EQ(fp->KeyCount(), 0);
  EXPECT_FALSE(fp->RecordBacked());
  EXPECT_EQ(rec.IsActive(), 0);
  EXPECT_EQ(rec.ChannelIndex(), 0);
}

TEST(CaptureRecordingTest, FlagsChannelAndKeys) {
  CaptureRecording rec("Clip");
  rec.Activate();
  EXPECT_EQ(rec.IsActive(), 1);
  rec.Deactivate();
  EXPECT_EQ(rec.IsActive(), 0);
  rec.SetActive(1);
  EXPECT_EQ(rec.IsActive(), 1);
  rec.SetChannelIndex(3);
  EXPECT_EQ(rec.ChannelIndex(), 3);

  rec.Fingerprint()->AddKeys(Counting(40));
  // Clearing the recording empties the fingerprint it holds but keeps the name in the header.
  rec.ClearKeys();
  EXPECT_EQ(rec.Fingerprint()->KeyCount(), 0);
  EXPECT_EQ(rec.Fingerprint()->Name(), "Clip");

  auto other = std::make_shared<FingerprintData>();
  rec.SetFingerprint(other);
  EXPECT_EQ(rec.Fingerprint().get(), other.get());
  // A null pointer is refused before the old fingerprint is let go, so the recording continues to
  // hold a usable one.
  EXPECT_THROW(rec.SetFingerprint(nullptr), std::invalid_argument);
  EXPECT_EQ(rec.Fingerprint().get(), other.get());
}

}  // namespace
}  // namespace kaz
