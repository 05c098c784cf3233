/*
 * Converts fingerprints to and from compressed files. Writing takes a copy of the record, clears
 * its serial, delta-codes its keys and compresses it; reading decompresses, attaches the bytes as
 * a record and decodes the keys in place.
 */
#include "store/fingerprint_file.h"

#include <cstring>

#include "store/huffman_container.h"
#include "store/key_delta.h"

namespace kaz {

namespace {

static_assert(std::endian::native == std::endian::little, "records are little-endian; so are the keys in memory");

}  // namespace

// Block by block; the chain of XORs runs across block boundaries.
void DecodeFingerprintKeys(FingerprintData& fingerprint) {
  const int blocks = fingerprint.FullBlockCount() + (fingerprint.HasPartialBlock() ? 1 : 0);
  std::uint32_t previous = 0;
  // Overwrites the keys, so it must run exactly once per loaded record.
  for (int k = 0; k < blocks; ++k) previous = DeltaDecodeKeys(fingerprint.Block(k), previous);
}

std::vector<std::uint8_t> EncodeFingerprintRecord(const IFingerprint& fingerprint) {
  std::vector<std::uint8_t> record = fingerprint.CopyRecord();
  // Only the copy loses its serial; the fingerprint keeps its own.
  std::memset(record.data() + kSerialOffset, 0, sizeof(std::int64_t));
  const std::size_t keyCount = (record.size() - kHeaderSize) / sizeof(std::uint32_t);
  // The keys are coded as words in a copy rather than through a cast of the
  // byte buffer.
  if (keyCount == 0) return record;
  std::vector<std::uint32_t> keys(keyCount);
  std::memcpy(keys.data(), record.data() + kHeaderSize, keyCount * sizeof(std::uint32_t));
  DeltaEncodeKeys(keys);
  std::memcpy(record.data() + kHeaderSize, keys.data(), keyCount * sizeof(std::uint32_t));
  return record;
}

std::shared_ptr<FingerprintData> DecodeFingerprintRecord(std::vector<std::uint8_t>&& record) {
  // The constructor checks the header and key count first and throws StoreError on a mismatch,
  // before any key is decoded.
  auto fingerprint = std::make_shared<FingerprintData>(std::move(record));
  DecodeFingerprintKeys(*fingerprint);
  return fingerprint;
}

void WriteFingerprintFile(IFingerprint& fingerprint, std::string_view name, const std::filesystem::path& file) {
  // Changes the caller's object too: it stays consolidated and renamed even if writing the file
  // fails.
  fingerprint.Consolidate();
  fingerprint.SetName(name);
  const std::vector<std::uint8_t> record = EncodeFingerprintRecord(fingerprint);
  CompressToFile(record, file);
}

std::shared_ptr<FingerprintData> ReadFingerprintFile(const std::filesystem::path& file) {
  return DecodeFingerprintRecord(DecompressFromFile(file));
}

std::shared_ptr<FingerprintData> ReadFingerprintBytes(std::span<const std::uint8_t> fileBytes) {
  return DecodeFingerprintRecord(DecompressBytes(fileBytes));
}

}  // namespace kaz
