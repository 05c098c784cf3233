#include "store/huffman_container.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "store/huffman_decoder.h"
#include "store/store_errors.h"

namespace kaz {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Packs a string of '0' and '1' most significant bit first, zero-filled on the right.
Bytes PackBits(std::string_view bits) {
  Bytes out((bits.size() + 7) / 8);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return out;
}

struct TableEntry {
  std::uint8_t value;
  std::string code;
};

// Table bytes: value, code length, code bits MSB first.
Bytes MakeTable(const std::vector<TableEntry>& entries) {
  Bytes table;
  for (const TableEntry& e : entries) {
    table.push_back(e.value);
    table.push_back(static_cast<std::uint8_t>(e.code.size()));
    const Bytes bits = PackBits(e.code);
    table.insert(table.end(), bits.begin(), bits.end());
  }
  return table;
}

void PutLe32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The checksum rule, written out independently of the code under test: the
// sum of the whole little-endian words with the field at offset 24 as zero.
std::uint32_t WordSum(const Bytes& file) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= file.size(); i += 4) {
    if (i == 24) continue;
    sum += static_cast<std::uint32_t>(file[i]) | static_cast<std::uint32_t>(file[i + 1]) << 8 |
           static_cast<std::uint32_t>(file[i + 2]) << 16 | static_cast<std::uint32_t>(file[i + 3]) << 24;
  }
  return sum;
}

void FixChecksum(Bytes& file) { PutLe32(file, 24, WordSum(file)); }

// Bytes 0 ... 23 of a container: "FINGERPRINT", 0, the version, 8 zeros.
Bytes HeaderStart(float version = 1.9f) {
  Bytes header(24, 0);
  const std::string_view magic = "FINGERPRINT";
  std::copy(magic.begin(), magic.end(), header.begin());
  PutLe32(header, 12, std::bit_cast<std::uint32_t>(version));
  return header;
}

// A container assembled by hand: header, checksum, bit count, table length,
// table, data. The checksum is made to match.
Bytes MakeContainerRaw(const Bytes& table, const Bytes& data, std::uint8_t lastBits, std::int32_t tableLength) {
  Bytes file = HeaderStart();
  file.resize(33, 0);
  file[28] = lastBits;
  PutLe32(file, 29, static_cast<std::uint32_t>(tableLength));
  file.insert(file.end(), table.begin(), table.end());
  file.insert(file.end(), data.begin(), data.end());
  FixChecksum(file);
  return file;
}

Bytes MakeContainerRaw(const Bytes& table, const Bytes& data, std::uint8_t lastBits) {
  return MakeContainerRaw(table, data, lastBits, static_cast<std::int32_t>(table.size()));
}

Bytes MakeContainer(const Bytes& table, std::string_view dataBits) {
  return MakeContainerRaw(table, PackBits(dataBits), static_cast<std::uint8_t>(dataBits.size() % 8),
                          static_cast<std::int32_t>(table.size()));
}

Bytes MakeContainer(const std::vector<TableEntry>& entries, std::string_view dataBits) {
  return MakeContainer(MakeTable(entries), dataBits);
}

// A fingerprint record as the store writes it: a 132-byte header (name
// length, name, key count at 128) and delta-coded keys of a random walk in
// which consecutive keys differ in a few bits, so the coded words are mostly
// zero bytes.
Bytes RealisticRecord(std::uint32_t seed, int keyCount) {
  Bytes record(132 + 4 * static_cast<std::size_t>(keyCount), 0);
  const std::string name = "Some Artist - Some Title";
  record[0] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 1);
  PutLe32(record, 128, static_cast<std::uint32_t>(keyCount));
  std::mt19937 rng(seed);
  std::uint32_t key = rng();
  std::uint32_t previous = 0;
  for (int i = 0; i < keyCount; ++i) {
    const std::uint32_t flips = rng() % 20;  // 0 bits mostly, up to 4
    const int count = flips < 9 ? 0 : flips < 15 ? 1 : flips < 18 ? 2 : 4;
    for (int f = 0; f < count; ++f) key ^= std::uint32_t{1} << (rng() % 32);
    PutLe32(record, 132 + 4 * static_cast<std::size_t>(i), i == 0 ? key : previous ^ key);
    previous = key;
  }
  return record;
}

// A block whose byte counts are given per value, in runs.
Bytes BlockWithCounts(const std::vector<std::uint64_t>& counts) {
  Bytes block;
  for (std::size_t v = 0; v < counts.size(); ++v) block.insert(block.end(), counts[v], static_cast<std::uint8_t>(v));
  return block;
}

// Code lengths listed in container bytes' table.
std::vector<int> TableCodeLengths(const Bytes& file) {
  const std::uint32_t length = static_cast<std::uint32_t>(file[29]) | static_cast<std::uint32_t>(file[30]) << 8 |
                               static_cast<std::uint32_t>(file[31]) << 16 | static_cast<std::uint32_t>(file[32]) << 24;
  std::vector<int> lengths;
  for (std::size_t i = 33; i < 33 + length;) {
    const int n = file[i + 1];
    lengths.push_back(n);
    i += 2 + static_cast<std::size_t>((n + 7) / 8);
  }
  return lengths;
}

// ---------------------------------------------------------------------------
// Round trips

struct RoundTripCase {
  std::string name;
  std::function<Bytes()> make;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ContainerRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ContainerRoundTripTest, DecodesToTheOriginalBlock) {
  const Bytes block = GetParam().make();
  const Bytes file = CompressToBytes(block);
  EXPECT_EQ(DecompressBytes(file), block);

  // The data section holds exactly the codes' bits; offset 28 counts the bits
  // of its last byte.
  std::uint64_t counts[256] = {};
  for (const std::uint8_t b : block) ++counts[b];
  std::uint64_t bits = 0;
  std::size_t entries = 0;
  const std::vector<int> lengths = TableCodeLengths(file);
  for (int v = 0; v < 256; ++v) {
    if (counts[v] == 0) continue;
    ASSERT_LT(entries, lengths.size());
    bits += counts[v] * static_cast<std::uint64_t>(lengths[entries++]);
  }
  EXPECT_EQ(entries, lengths.size());
  const std::size_t tableLength = file[29] | file[30] << 8;
  EXPECT_EQ(file.size(), 33 + tableLength + (bits + 7) / 8);
  EXPECT_EQ(file[28], bits % 8);
}

std::vector<RoundTripCase> RoundTripCases() {
  return {
      {"RecordOf15500Keys", [] { return RealisticRecord(1, 15500); }},
      {"RecordOf3Keys", [] { return RealisticRecord(2, 3); }},
      {"RecordWithoutKeys", [] { return RealisticRecord(3, 0); }},
      {"UniformRandomBytes",
       [] {
         std::mt19937 rng(4);
         Bytes b(100000);
         for (auto& x : b) x = static_cast<std::uint8_t>(rng());
         return b;
       }},
      {"EveryValueOnce",
       [] {
         Bytes b(256);
         for (int v = 0; v < 256; ++v) b[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(255 - v);
         return b;
       }},
      {"TwoValuesManyBytes",
       [] {
         std::mt19937 rng(5);
         Bytes b(5000);
         for (auto& x : b) x = rng() % 3 == 0 ? 0xFF : 0x00;
         return b;
       }},
      {"SingleValueOneByte", [] { return Bytes{0x7A}; }},
      {"SingleValueEightBytes", [] { return Bytes(8, 0x00); }},
      {"SingleValueNineBytes", [] { return Bytes(9, 0xFF); }},
      {"SingleValueLongRun", [] { return Bytes(100003, 0x42); }},
      {"GeometricCounts",
       [] {
         // Counts halving per value: codes 1, 2, 3, ... bits long.
         std::vector<std::uint64_t> counts(20);
         for (std::size_t v = 0; v < counts.size(); ++v)
           counts[v] = std::uint64_t{1} << (19 - std::min<std::size_t>(v, 18));
         return BlockWithCounts(counts);
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Blocks, ContainerRoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ContainerRoundTrip, RecordCompressesWell) {
  // Delta-coded keys are mostly zero bytes; a code that fails to give the
  // frequent byte a short code shows here.
  const Bytes record = RealisticRecord(6, 15500);
  EXPECT_LT(CompressToBytes(record).size(), record.size() / 2);
}

TEST(ContainerRoundTrip, CodesLongerThan32BitsRoundTrip) {
  // Fibonacci counts make the tree a chain: 34 values give codes of up to 33
  // bits, which the encoder writes in pieces and the decoder reads past its
  // lookup table.
  std::vector<std::uint64_t> counts(34);
  counts[0] = counts[1] = 1;
  for (std::size_t v = 2; v < counts.size(); ++v) counts[v] = counts[v - 1] + counts[v - 2];
  Bytes block = BlockWithCounts(counts);
  std::shuffle(block.begin(), block.begin() + 100000, std::mt19937(7));  // the rare values among the others
  const Bytes file = CompressToBytes(block);
  const std::vector<int> lengths = TableCodeLengths(file);
  ASSERT_EQ(lengths.size(), 34u);
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 33);
  EXPECT_EQ(DecompressBytes(file), block);
}

// A chain of codes above a subtree of rarely used values: `spine` values with
// growing counts, each joining the tree built so far, over 256 - spine values
// that occur once. The deeper the chain, the longer the table.
Bytes DeepTreeBlock(int spine) {
  const int once = 256 - spine;
  std::vector<std::uint64_t> counts(256, 1);
  std::uint64_t tree = static_cast<std::uint64_t>(once);
  std::uint64_t before = tree;
  for (int k = 0; k < spine; ++k) {
    // Just above the tree before the last join, so it joins the current tree
    // rather than the next spine value.
    const std::uint64_t count = k == 0 ? tree : before + 1;
    counts[static_cast<std::size_t>(once + k)] = count;
    before = tree;
    tree += count;
  }
  return BlockWithCounts(counts);
}

TEST(ContainerRoundTrip, TableOfTheLargestReadableSizeIsWritten) {
  const Bytes block = DeepTreeBlock(20);
  const Bytes file = CompressToBytes(block);
  EXPECT_EQ(file[29] | file[30] << 8, 1492);
  EXPECT_EQ(DecompressBytes(file), block);
}

TEST(ContainerRoundTrip, BlockWhoseTableWouldNotBeReadableIsRefused) {
  // 1494 table bytes: a reader takes at most 1492, so no such file is made.
  EXPECT_THROW(CompressToBytes(DeepTreeBlock(18)), StoreError);
}

TEST(ContainerRoundTrip, EmptyBlockIsRefused) {
  try {
    CompressToBytes({});
    FAIL() << "no exception";
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Cannot compress an empty block.");
  }
}

// ---------------------------------------------------------------------------
// Exact file bytes

struct GoldenCase {
  std::string name;
  std::string input;
  std::vector<TableEntry> table;  // the codes the tree rules give
  std::string dataBits;           // the input's codes in order
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class ContainerGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ContainerGoldenTest, WritesTheExactBytes) {
  const GoldenCase& c = GetParam();
  const Bytes table = MakeTable(c.table);
  Bytes expected = HeaderStart();
  expected.insert(expected.end(), {0, 0, 0, 0});  // checksum, filled below
  expected.push_back(static_cast<std::uint8_t>(c.dataBits.size() % 8));
  expected.insert(expected.end(), {static_cast<std::uint8_t>(table.size()), 0, 0, 0});
  expected.insert(expected.end(), table.begin(), table.end());
  const Bytes data = PackBits(c.dataBits);
  expected.insert(expected.end(), data.begin(), data.end());
  FixChecksum(expected);

  const Bytes file = CompressToBytes(ToBytes(c.input));
  EXPECT_EQ(file, expected);
  EXPECT_EQ(DecompressBytes(file), ToBytes(c.input));
}

std::vector<GoldenCase> GoldenCases() {
  return {
      // The smaller count is taken first and becomes the left child, code 0.
      {"SmallerCountGetsZero", "BAB", {{'A', "0"}, {'B', "1"}}, "101"},
      {"SmallerCountOnTheLargerValue", "AAB", {{'A', "1"}, {'B', "0"}}, "110"},
      // Equal counts: the lower node number, i.e. the smaller value, first.
      {"EqualCountsSmallerValueGetsZero", "BA", {{'A', "0"}, {'B', "1"}}, "10"},
      // C (2) ties with the node joining A and B (2): the leaf wins.
      {"LeafBeatsJoinedNodeOnEqualCount",
       "ABCC",
       {{'A', "10"}, {'B', "11"}, {'C', "0"}},
       "1011"
       "0"
       "0"},
      // E (2) ties with the nodes AB (2) and CD (2): E first, then the older
      // node AB; CD is left for the last join and stays shallow.
      {"OlderJoinedNodeBeatsNewer",
       "ABCDEE",
       {{'A', "110"}, {'B', "111"}, {'C', "00"}, {'D', "01"}, {'E', "10"}},
       "110"
       "111"
       "00"
       "01"
       "10"
       "10"},
      {"SingleValueGetsOneBitCode", "ZZZ", {{'Z', "0"}}, "000"},
      // 8 data bits: the bit count at offset 28 is 0 and all 8 bits are decoded.
      {"DataEndOnByteBoundary", "ABABABAB", {{'A', "0"}, {'B', "1"}}, "01010101"},
  };
}

INSTANTIATE_TEST_SUITE_P(Blocks, ContainerGoldenTest, ::testing::ValuesIn(GoldenCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Version and checksum

TEST(ContainerVersion, OlderVersionsReadNewerRefused) {
  struct Case {
    std::string name;
    float version;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"1.0", 1.0f, true},
      {"1.9", 1.9f, true},
      {"1.94 rounds to 19", 1.94f, true},
      {"0", 0.0f, true},
      {"1.95 rounds to 20", 1.95f, false},
      {"2.0", 2.0f, false},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
      {"infinity", std::numeric_limits<float>::infinity(), false},
  };
  const Bytes block = RealisticRecord(8, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = CompressToBytes(block);
    const auto v = std::bit_cast<std::uint32_t>(c.version);
    PutLe32(file, 12, v);
    FixChecksum(file);  // so that the version rule is what decides
    if (c.readable) {
      EXPECT_EQ(DecompressBytes(file), block);
    } else {
      EXPECT_THROW(DecompressBytes(file), FileFormatError);
    }
  }
}

TEST(ContainerChecksum, AnyChangedBitInTheWholeWordsIsCaught) {
  const Bytes block = RealisticRecord(9, 30);
  const Bytes file = CompressToBytes(block);
  const std::size_t wholeWords = file.size() / 4 * 4;
  for (std::size_t i = 0; i < wholeWords; ++i) {
    for (int bit = 0; bit < 8; bit += 3) {
      Bytes damaged = file;
      damaged[i] ^= static_cast<std::uint8_t>(1 << bit);
      EXPECT_THROW(DecompressBytes(damaged), FileFormatError) << "byte " << i << " bit " << bit;
    }
  }
}

TEST(ContainerChecksum, ChecksumIsWhatCatchesChangesNothingElseReads) {
  // Bytes 11 and 16 ... 23 are not read otherwise: with a matching checksum a
  // change there is accepted, so the refusal above came from the checksum.
  const Bytes block = RealisticRecord(10, 30);
  for (const std::size_t i : {11, 16, 19, 23}) {
    SCOPED_TRACE(i);
    Bytes file = CompressToBytes(block);
    file[i] = 0x5A;
    EXPECT_THROW(DecompressBytes(file), FileFormatError);
    FixChecksum(file);
    EXPECT_EQ(DecompressBytes(file), block);
  }
}

TEST(ContainerChecksum, TrailingBytesBeyondTheLastWholeWordAreNotSummed) {
  // Find a record whose container size is no multiple of 4.
  Bytes file;
  for (int keys = 20; file.size() % 4 == 0; ++keys) file = CompressToBytes(RealisticRecord(11, keys));
  const std::size_t wholeWords = file.size() / 4 * 4;
  for (std::size_t i = wholeWords; i < file.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes changed = file;
      changed[i] ^= static_cast<std::uint8_t>(1 << bit);
      // The data change, but a complete code tree decodes any bits.
      EXPECT_NO_THROW(DecompressBytes(changed)) << "byte " << i << " bit " << bit;
    }
  }
}

// ---------------------------------------------------------------------------
// Decoding rules, on containers assembled by hand

struct DecodeCase {
  std::string name;
  std::function<Bytes()> make;
  Bytes expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class ContainerDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ContainerDecodeTest, GivesTheTreeWalkOutput) {
  EXPECT_EQ(DecompressBytes(GetParam().make()), GetParam().expected);
}

std::string Ones(std::size_t n) { return std::string(n, '1'); }

// Prefix-free codes, many of them long, filling a table of exactly `bytes`
// bytes: value k (k < n) gets "1"^k "0" followed by zeros to the length that
// makes the sizes add up, value n gets "1"^n.
std::vector<TableEntry> ChainTable(std::size_t bytes) {
  auto entryBytes = [](std::size_t bits) { return 2 + (bits + 7) / 8; };
  auto shortest = [&](std::size_t n) {
    std::size_t size = entryBytes(std::max<std::size_t>(n, 1));
    for (std::size_t k = 0; k < n; ++k) size += entryBytes(k + 1);
    return size;
  };
  std::size_t n = 255;
  while (n > 0 && shortest(n) > bytes) --n;
  std::size_t rest = bytes - shortest(n);
  std::vector<TableEntry> entries;
  for (std::size_t k = 0; k < n; ++k) {
    // Lengthen codes (up to 255 bits, 32 bytes) to take up what is left.
    const std::size_t minBytes = (k + 1 + 7) / 8;
    const std::size_t grow = std::min(rest, 32 - minBytes);
    rest -= grow;
    std::string code = Ones(k) + "0";
    if (grow > 0) code.resize(std::min<std::size_t>((minBytes + grow) * 8, 255), '0');
    entries.push_back({static_cast<std::uint8_t>(k), code});
  }
  entries.push_back({static_cast<std::uint8_t>(n), Ones(std::max<std::size_t>(n, 1))});
  return entries;
}

std::vector<DecodeCase> DecodeCases() {
  const std::vector<TableEntry> longCodes = {{'A', "0"}, {'B', Ones(254) + "0"}, {'C', Ones(255)}};
  const std::vector<TableEntry> aroundLookup = {
      {'A', "0"}, {'B', Ones(10) + "0"}, {'C', Ones(11) + "0"}, {'D', Ones(12)}};
  return {
      {"PaddingBitsAreIgnored",
       // Only "0" is a code; the 1-bits after the 2 meaningful ones would lead nowhere.
       [] {
         return MakeContainerRaw(MakeTable({{'A', "0"}}), {0x3F}, 2);
       },
       ToBytes("AA")},
      {"CodeCutOffAtTheEndEndsTheOutput",
       [] {
         return MakeContainer({{'A', "0"}, {'B', "11"}}, "01");
       },
       ToBytes("A")},
      {"BitCountZeroDecodesAllEightBits",
       [] {
         return MakeContainerRaw(MakeTable({{'A', "0"}, {'B', "1"}}), {0x55}, 0);
       },
       ToBytes("ABABABAB")},
      {"NoDataBytes",
       [] {
         return MakeContainer({{'A', "0"}, {'B', "1"}}, "");
       },
       Bytes{}},
      {"NoDataBytesWithBitCount",
       [] {
         return MakeContainerRaw(MakeTable({{'A', "0"}}), {}, 5);
       },
       Bytes{}},
      {"EmptyTableAndNoData", [] { return MakeContainer(Bytes{}, ""); }, Bytes{}},
      {"IncompleteTreeWithValidData",
       [] {
         return MakeContainer({{'A', "0"}, {'B', "10"}}, "0100");
       },
       ToBytes("ABA")},
      {"CodesOf255Bits", [longCodes] { return MakeContainer(longCodes, Ones(254) + "0" + "0" + Ones(255) + "0"); },
       ToBytes("BACA")},
      {"LongCodeCutOffAtTheEnd", [longCodes] { return MakeContainer(longCodes, "0" + Ones(100)); }, ToBytes("A")},
      {"CodesAroundTheLookupWidth",
       [aroundLookup] {
         return MakeContainer(aroundLookup, Ones(10) + "0" + Ones(11) + "0" + Ones(12) + "0" + Ones(12));
       },
       ToBytes("BCDAD")},
      {"EndExactlyAfterLookupWidthBits", [aroundLookup] { return MakeContainer(aroundLookup, "0" + Ones(11)); },
       ToBytes("A")},
      {"EntriesNeedNotBeAscending",
       [] {
         return MakeContainer({{'B', "1"}, {'A', "0"}}, "0110");
       },
       ToBytes("ABBA")},
      {"TableOf1492Bytes",
       [] {
         const std::vector<TableEntry> chain = ChainTable(1492);
         return MakeContainer(MakeTable(chain), chain[0].code + chain.back().code + chain[1].code);
       },
       Bytes{0, static_cast<std::uint8_t>(ChainTable(1492).size() - 1), 1}},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, ContainerDecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ContainerDecode, ChainTableHelperHitsTheSize) {
  EXPECT_EQ(MakeTable(ChainTable(1492)).size(), 1492u);
  EXPECT_EQ(MakeTable(ChainTable(1493)).size(), 1493u);
}

// ---------------------------------------------------------------------------
// Damaged files

struct DamagedCase {
  std::string name;
  std::function<Bytes()> make;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class ContainerDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(ContainerDamagedTest, IsRefusedAsBadFormat) {
  const Bytes file = GetParam().make();
  EXPECT_THROW(DecompressBytes(file), FileFormatError);
}

Bytes ValidFile() { return CompressToBytes(RealisticRecord(12, 50)); }

Bytes WithChange(Bytes file, std::size_t offset, std::uint8_t value) {
  file[offset] = value;
  FixChecksum(file);
  return file;
}

Bytes WithTableLength(Bytes file, std::int32_t length) {
  PutLe32(file, 29, static_cast<std::uint32_t>(length));
  FixChecksum(file);
  return file;
}

std::vector<DamagedCase> DamagedCases() {
  const Bytes ab = MakeTable({{'A', "0"}, {'B', "1"}});
  return {
      {"EmptyFile", [] { return Bytes{}; }},
      {"Only32Bytes",
       [] {
         Bytes f = ValidFile();
         f.resize(32);
         return f;
       }},
      {"WrongMagic", [] { return WithChange(ValidFile(), 0, 'f'); }},
      {"ChecksumMismatch",
       [] {
         Bytes f = ValidFile();
         f[f.size() / 2] ^= 0x10;
         return f;
       }},
      {"ChangedChecksumField",
       [] {
         Bytes f = ValidFile();
         f[25] ^= 1;
         return f;
       }},
      {"BitCount8", [] { return WithChange(ValidFile(), 28, 8); }},
      {"BitCount255", [] { return WithChange(ValidFile(), 28, 255); }},
      {"TableLengthMinusOne", [] { return WithTableLength(ValidFile(), -1); }},
      {"TableLengthMostNegative",
       [] { return WithTableLength(ValidFile(), std::numeric_limits<std::int32_t>::min()); }},
      {"TableLengthPastTheEnd",
       [] {
         const Bytes f = ValidFile();
         return WithTableLength(f, static_cast<std::int32_t>(f.size() - 33 + 1));
       }},
      {"TableLength1493", [] { return MakeContainer(MakeTable(ChainTable(1493)), "0"); }},
      {"TableLengthLargest", [] { return WithTableLength(ValidFile(), std::numeric_limits<std::int32_t>::max()); }},
      {"CodeLengthZero",
       [] {
         return MakeContainer(Bytes{'A', 0, 'B', 1, 0x80}, "1");
       }},
      {"EntryCutOffByTheTableEnd",
       [] {
         return MakeContainer(Bytes{'B', 1, 0x80, 'A', 9, 0x00}, "1");
       }},
      {"LoneByteAtTheTableEnd",
       [ab] {
         Bytes t = ab;
         t.push_back('C');
         return MakeContainer(t, "01");
       }},
      {"DuplicateValue",
       [] {
         return MakeContainer({{'A', "0"}, {'A', "1"}}, "01");
       }},
      {"SameCodeTwice",
       [] {
         return MakeContainer({{'A', "01"}, {'B', "01"}}, "01");
       }},
      {"CodePassesThroughEarlierLeaf",
       [] {
         return MakeContainer({{'A', "0"}, {'B', "01"}}, "0");
       }},
      {"CodeIsPrefixOfEarlierCode",
       [] {
         return MakeContainer({{'A', "01"}, {'B', "0"}}, "01");
       }},
      {"CodeIsPrefixOfEarlierLongCode",
       [] {
         return MakeContainer({{'A', Ones(40) + "0"}, {'B', Ones(20)}}, "0");
       }},
      {"MissingChildInShortCode",
       [] {
         return MakeContainer({{'A', "0"}}, "001");
       }},
      {"MissingChildInLongCode",
       [] {
         return MakeContainer({{'A', "0"}, {'B', Ones(30)}}, "0" + Ones(29) + "0");
       }},
      {"MissingChildAtLookupWidth",
       [] {
         return MakeContainer({{'A', "0"}, {'B', Ones(11) + "1"}}, Ones(10) + "0");
       }},
      {"EmptyTableWithData", [] { return MakeContainer(Bytes{}, "0"); }},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, ContainerDamagedTest, ::testing::ValuesIn(DamagedCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ContainerDamaged, EveryTruncationIsRefusedOrDecodesAPrefix) {
  // Cutting a file short changes its word sum (almost always); a cut that
  // happens to keep it must still decode to a prefix of the block, never more.
  const Bytes block = RealisticRecord(13, 40);
  const Bytes file = CompressToBytes(block);
  for (std::size_t size = 0; size < file.size(); ++size) {
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    try {
      const Bytes out = DecompressBytes(cut);
      EXPECT_LE(out.size(), block.size()) << size;
      EXPECT_TRUE(std::equal(out.begin(), out.end(), block.begin())) << size;
    } catch (const FileFormatError&) {
    }
  }
}

// ---------------------------------------------------------------------------
// The lookup decoder against a plain bit-by-bit walk, on random code tables
// (complete and incomplete, codes of 1 ... 30 bits) and random data.

struct Reference {
  bool failed = false;
  Bytes out;
};

Reference WalkTree(const std::vector<TableEntry>& entries, std::string_view bits) {
  std::set<std::string> prefixes;
  for (const TableEntry& e : entries) {
    for (std::size_t n = 1; n < e.code.size(); ++n) prefixes.insert(e.code.substr(0, n));
  }
  Reference r;
  std::string current;
  for (const char bit : bits) {
    current += bit;
    const auto leaf =
        std::find_if(entries.begin(), entries.end(), [&](const TableEntry& e) { return e.code == current; });
    if (leaf != entries.end()) {
      r.out.push_back(leaf->value);
      current.clear();
    } else if (!prefixes.contains(current)) {
      r.failed = true;
      return r;
    }
  }
  return r;
}

void GrowCodes(const std::string& prefix, std::mt19937& rng, double leafChance, std::vector<std::string>& codes,
               int& budget) {
  --budget;
  const bool leaf = !prefix.empty() &&
                    (prefix.size() >= 30 || budget <= 0 || std::uniform_real_distribution<>(0, 1)(rng) < leafChance);
  if (leaf) {
    if (rng() % 8 != 0 && codes.size() < 120) codes.push_back(prefix);  // else: a missing branch
    return;
  }
  GrowCodes(prefix + "0", rng, leafChance, codes, budget);
  GrowCodes(prefix + "1", rng, leafChance, codes, budget);
}

TEST(ContainerDecode, LookupDecoderMatchesTheTreeWalk) {
  std::mt19937 rng(14);
  int failures = 0;
  int cutOff = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<std::string> codes;
    int budget = 300;
    GrowCodes("", rng, std::uniform_real_distribution<>(0.15, 0.7)(rng), codes, budget);
    Bytes values(256);
    for (int v = 0; v < 256; ++v) values[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    std::shuffle(values.begin(), values.end(), rng);
    std::vector<TableEntry> entries;
    for (std::size_t i = 0; i < codes.size(); ++i) entries.push_back({values[i], codes[i]});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.value < b.value; });
    const Bytes table = MakeTable(entries);
    if (table.size() > 1492) continue;

    // Mostly whole codes, now and then a random bit.
    std::string bits;
    const int symbols = static_cast<int>(rng() % 40);
    for (int s = 0; s < symbols && !codes.empty(); ++s) {
      bits += rng() % 30 == 0 ? std::string(1, static_cast<char>('0' + rng() % 2)) : codes[rng() % codes.size()];
    }
    if (!bits.empty() && rng() % 3 == 0) bits.resize(rng() % bits.size());
    // Random padding bits after the meaningful ones.
    std::string padded = bits;
    while (padded.size() % 8 != 0) padded += static_cast<char>('0' + rng() % 2);

    SCOPED_TRACE("round " + std::to_string(round) + ", data " + bits);
    const Bytes file = MakeContainerRaw(table, PackBits(padded), static_cast<std::uint8_t>(bits.size() % 8),
                                        static_cast<std::int32_t>(table.size()));
    const Reference expected = WalkTree(entries, bits);
    if (expected.failed) {
      ++failures;
      EXPECT_THROW(DecompressBytes(file), FileFormatError);
    } else {
      EXPECT_EQ(DecompressBytes(file), expected.out);
      cutOff += expected.out.size() < static_cast<std::size_t>(symbols) ? 1 : 0;
    }
  }
  // The rounds reach both outcomes.
  EXPECT_GT(failures, 50);
  EXPECT_GT(cutOff, 50);
}

TEST(ContainerDecode, OutputBeyondTheLimitIsRefused) {
  // The container passes a limit of 2^31 - 1 bytes; the same rule on a small
  // scale: 16 one-bit codes decode to 16 bytes.
  const HuffmanDecoder decoder(MakeTable({{'A', "0"}, {'B', "1"}}));
  const Bytes data = {0x0F, 0xF0};
  EXPECT_EQ(decoder.Decode(data, 16, 16), ToBytes("AAAABBBBBBBBAAAA"));
  EXPECT_THROW(decoder.Decode(data, 16, 15), FileFormatError);
  EXPECT_EQ(decoder.Decode(data, 15, 15), ToBytes("AAAABBBBBBBBAAA"));
}

// ---------------------------------------------------------------------------
// Threads

TEST(ContainerThreads, SeveralThreadsCompressAndDecompressAtOnce) {
  constexpr int kThreads = 4;
  std::vector<Bytes> blocks;
  std::vector<Bytes> files;
  for (int t = 0; t < kThreads; ++t) {
    blocks.push_back(RealisticRecord(100 + static_cast<std::uint32_t>(t), 2000 + 500 * t));
    files.push_back(CompressToBytes(blocks.back()));
  }
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const auto i = static_cast<std::size_t>(t);
      for (int round = 0; round < 20; ++round) {
        if (CompressToBytes(blocks[i]) != files[i]) ++mismatches[i];
        if (DecompressBytes(files[i]) != blocks[i]) ++mismatches[i];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_THAT(mismatches, ::testing::Each(0));
}

// ---------------------------------------------------------------------------
// Files

class ContainerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() / ("kaz_huffman_" + std::to_string(::getpid()) + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static Bytes ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

TEST_F(ContainerFileTest, WritesTheContainerAndReadsItBack) {
  const Bytes block = RealisticRecord(15, 1000);
  const auto file = dir_ / "Some Artist - Some Title.kaf";
  CompressToFile(block, file);
  EXPECT_EQ(ReadAll(file), CompressToBytes(block));
  EXPECT_EQ(DecompressFromFile(file), block);
  EXPECT_THAT(Listing(), ::testing::ElementsAre("Some Artist - Some Title.kaf"));
}

TEST_F(ContainerFileTest, ReplacesAnExistingFileWithoutStrayFiles) {
  const auto file = dir_ / "song.kaf";
  {
    std::ofstream old(file, std::ios::binary);
    old << std::string(200000, 'x');  // longer than the new content
  }
  const Bytes block = RealisticRecord(16, 100);
  CompressToFile(block, file);
  EXPECT_EQ(ReadAll(file), CompressToBytes(block));
  EXPECT_THAT(Listing(), ::testing::ElementsAre("song.kaf"));
}

TEST_F(ContainerFileTest, MissingFileIsInvalidFilename) {
  for (const auto& name : {dir_ / "absent.kaf", dir_ / "no folder" / "absent.kaf", dir_}) {
    SCOPED_TRACE(name.string());
    try {
      DecompressFromFile(name);
      FAIL() << "no exception";
    } catch (const FileFormatError&) {
      FAIL() << "a missing file is no format error";
    } catch (const FileStreamError&) {
      FAIL() << "a missing file is no stream error";
    } catch (const StoreError& e) {
      EXPECT_STREQ(e.what(), "Invalid Filename");
    }
  }
}

TEST_F(ContainerFileTest, FileThatCannotBeCreatedNamesIt) {
  const auto file = dir_ / "no folder" / "song.kaf";
  try {
    CompressToFile(RealisticRecord(17, 10), file);
    FAIL() << "no exception";
  } catch (const FileStreamError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + file.string() + "\". " + std::system_category().message(ENOENT));
  }
  EXPECT_TRUE(Listing().empty());
}

TEST_F(ContainerFileTest, FailedRenameLeavesNoTemporaryBehind) {
  // A folder of the target's name cannot be replaced by a file.
  const auto target = dir_ / "song.kaf";
  std::filesystem::create_directory(target);
  std::filesystem::create_directory(target / "inside");
  try {
    CompressToFile(RealisticRecord(18, 10), target);
    FAIL() << "no exception";
  } catch (const FileStreamError& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("Cannot create file \"" + target.string() + "\". "));
  }
  EXPECT_THAT(Listing(), ::testing::ElementsAre("song.kaf"));
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

TEST_F(ContainerFileTest, EmptyBlockWritesNothing) {
  EXPECT_THROW(CompressToFile({}, dir_ / "empty.kaf"), StoreError);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(ContainerFileTest, UnreadableFileIsAStreamError) {
  const auto file = dir_ / "locked.kaf";
  CompressToFile(ToBytes("locked away"), file);
  std::filesystem::permissions(file, std::filesystem::perms::none);
  if (std::FILE* probe = std::fopen(file.c_str(), "rb")) {
    std::fclose(probe);
    GTEST_SKIP() << "file permissions do not bind this user";
  }
  try {
    DecompressFromFile(file);
    FAIL() << "no exception";
  } catch (const FileStreamError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + file.string() + "\". " + std::system_category().message(EACCES));
  }
}

TEST_F(ContainerFileTest, FileThatCannotBeOpenedIsAStreamError) {
  // Two links pointing at each other: the name exists, opening it fails.
  const auto file = dir_ / "loop.kaf";
  std::filesystem::create_symlink("other.kaf", file);
  std::filesystem::create_symlink("loop.kaf", dir_ / "other.kaf");
  try {
    DecompressFromFile(file);
    FAIL() << "no exception";
  } catch (const FileStreamError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + file.string() + "\". " + std::system_category().message(ELOOP));
  }
}

TEST_F(ContainerFileTest, DamagedFileIsAFormatError) {
  const auto file = dir_ / "damaged.kaf";
  CompressToFile(RealisticRecord(19, 10), file);
  std::filesystem::resize_file(file, 20);
  EXPECT_THROW(DecompressFromFile(file), FileFormatError);
}

}  // namespace
}  // namespace kaz
