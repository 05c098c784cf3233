/*
 * Checks writing fingerprints to compressed files and reading them back. The path under test runs
 * from the keys in memory through XOR coding of neighbouring keys and a header with serial 0 into
 * the compressed container, and back again. Some tests decompress the file without decoding the
 * keys, to look at the stored words themselves. The rest cover empty fingerprints, a record of the
 * wrong size and a missing file.
 */
#include "store/fingerprint_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "store/huffman_container.h"
#include "store/key_delta.h"
#include "store/store_errors.h"

namespace kaz {
namespace {

// Keys that change a few bits at a time, as keys of real audio do.
std::vector<std::uint32_t> KeyWalk(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> keys(count);
  std::uint32_t key = random();
  for (auto& k : keys) {
    key ^= 1u << (random() % 32);
    // About one key in four gets a second flip. If that hits the same bit it undoes the first, and
    // the key repeats, which gives a zero word after coding.
    if (random() % 4 == 0) key ^= 1u << (random() % 32);
    k = key;
  }
  return keys;
}

std::shared_ptr<FingerprintData> Fingerprint(const std::vector<std::uint32_t>& keys) {
  auto fingerprint = std::make_shared<FingerprintData>();
  fingerprint->AddKeys(keys);
  return fingerprint;
}

class FingerprintFileTest : public testing::Test {
 protected:
  // The test's name is part of the path, so tests running side by side in separate processes don't
  // delete each other's files.
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("kaz_fpfile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
};

TEST(KeyDeltaTest, CodesAndDecodesAcrossPieces) {
  std::vector<std::uint32_t> keys{5, 5, 7};
  // The first word stays as it is; the others are XORed with their predecessor: 5 ^ 5 = 0 and 7 ^
  // 5 = 2.
  DeltaEncodeKeys(keys);
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{5, 0, 2}));
  DeltaDecodeKeys(keys);
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{5, 5, 7}));

  // Coding in two pieces gives the same words as coding at once.
  auto whole = KeyWalk(100, 1);
  auto pieces = whole;
  DeltaEncodeKeys(whole);
  // Coding happens in place and overwrites the last plain key of the piece, which the first word
  // of the next piece still needs. The returned carry hands it over.
  const auto carry = DeltaEncodeKeys(std::span(pieces).first(37));
  DeltaEncodeKeys(std::span(pieces).subspan(37), carry);
  EXPECT_EQ(whole, pieces);
}

TEST_F(FingerprintFileTest, RoundTripKeepsNameFlagsAndKeysAcrossBlocks) {
  // These 16884 keys fill two blocks and 500 places of a third, so the coding has to carry a key
  // over two block boundaries.
  const auto keys = KeyWalk(8192 * 2 + 500, 7);
  auto fingerprint = Fingerprint(keys);
  fingerprint->SetFlags(2);
  fingerprint->SetSerial(4711);
  const auto file = dir_ / "Band - Song.kaf";
  WriteFingerprintFile(*fingerprint, "Band - Song", file);

  const auto loaded = ReadFingerprintFile(file);
  EXPECT_EQ(loaded->Name(), "Band - Song");
  EXPECT_EQ(loaded->Flags(), 2);
  EXPECT_EQ(loaded->Serial(), 0) << "files carry serial 0";
  ASSERT_EQ(loaded->KeyCount(), static_cast<int>(keys.size()));
  for (int i = 0; i < loaded->KeyCount(); ++i) ASSERT_EQ(loaded->Key(i), keys[i]) << "key " << i;
  // Writing does not spoil the fingerprint in memory.
  EXPECT_EQ(fingerprint->Key(1), keys[1]);
  EXPECT_EQ(fingerprint->Serial(), 4711);
}

TEST_F(FingerprintFileTest, StoredRecordHoldsDeltaCodedKeys) {
  auto fingerprint = Fingerprint({5, 5, 7});
  fingerprint->SetName("x");
  const auto file = dir_ / "x.kaf";
  WriteFingerprintFile(*fingerprint, "x", file);
  // This undoes the compression alone, so the words below are still in their coded form.
  const auto record = DecompressFromFile(file);
  ASSERT_EQ(record.size(), kHeaderSize + 12);
  std::uint32_t words[3];
  std::memcpy(words, record.data() + kHeaderSize, sizeof words);
  EXPECT_EQ(words[0], 5u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 2u);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[1], 'x');
}

TEST_F(FingerprintFileTest, SameNameAndKeysGiveSameBytesWhateverTheSerial) {
  const auto keys = KeyWalk(3000, 3);
  auto a = Fingerprint(keys);
  auto b = Fingerprint(keys);
  a->SetSerial(1024);
  b->SetSerial(99999);
  WriteFingerprintFile(*a, "Same", dir_ / "a.kaf");
  WriteFingerprintFile(*b, "Same", dir_ / "b.kaf");
  auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(dir_ / "a.kaf"), bytes(dir_ / "b.kaf"));
}

TEST_F(FingerprintFileTest, EmptyFingerprintIsAHeaderOnlyRecord) {
  auto fingerprint = std::make_shared<FingerprintData>();
  WriteFingerprintFile(*fingerprint, "Silence", dir_ / "s.kaf");
  EXPECT_EQ(DecompressFromFile(dir_ / "s.kaf").size(), kHeaderSize);
  const auto loaded = ReadFingerprintFile(dir_ / "s.kaf");
  EXPECT_EQ(loaded->KeyCount(), 0);
  // HasPartialBlock() adds 0 or 1, so the sum is the number of blocks.
  EXPECT_EQ(loaded->FullBlockCount() + loaded->HasPartialBlock(), 0);
  EXPECT_EQ(loaded->Name(), "Silence");
}

TEST_F(FingerprintFileTest, RecordWhoseSizeDisagreesWithItsKeyCountIsRefused) {
  auto record = EncodeFingerprintRecord(*Fingerprint({1, 2, 3}));
  record.push_back(0);  // one byte too many for three keys
  // The container is intact and decompresses normally. The refusal therefore comes from the record
  // check: three keys need 144 bytes, and this record has 145.
  CompressToFile(record, dir_ / "bad.kaf");
  try {
    ReadFingerprintFile(dir_ / "bad.kaf");
    FAIL() << "no exception";
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Wrong header in fingerprint.");
  }
}

TEST_F(FingerprintFileTest, MissingFileIsAnInvalidFilename) {
  try {
    ReadFingerprintFile(dir_ / "none.kaf");
    FAIL() << "no exception";
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Invalid Filename");
  }
}

}  // namespace
}  // namespace kaz
