#pragma once
// FingerprintData: the fingerprint object behind IFingerprint.
//
// Two storage modes:
//  - block storage: a header buffer and separately allocated blocks of 8192
//    keys; keys are appended here (extraction, capture);
//  - record-backed: one buffer holding the whole record (header, then the
//    keys); block k is the view at byte 132 + 32768·k. Loaded and
//    consolidated fingerprints are record-backed.
// Keys are host-endian in memory and little-endian in the record; this
// program only runs on little-endian hosts, where the two are the same bytes.
//
// Create with std::make_shared<FingerprintData>(...) and share as
// std::shared_ptr<IFingerprint>; see store/ifingerprint.h for thread rules.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/ifingerprint.h"

namespace kaz {

class FingerprintData : public IFingerprint {
 public:
  using KeyBlock = std::array<std::uint32_t, kBlockKeys>;

  // Empty, block storage, enabled, header all zero (no name, flags 0, no keys).
  FingerprintData();
  // Record-backed from a whole record, as AttachRecord; enabled. Throws
  // StoreError "Wrong header in fingerprint.".
  explicit FingerprintData(std::vector<std::uint8_t>&& record);
  FingerprintData(const FingerprintData&) = delete;
  FingerprintData& operator=(const FingerprintData&) = delete;
  ~FingerprintData() override = default;

  int KeyCount() const override { return keyCount_; }
  std::int64_t RecordSize() const override;
  int FullBlockCount() const override { return keyCount_ / kBlockKeys; }
  bool HasPartialBlock() const override { return keyCount_ % kBlockKeys > 0; }
  int PartialBlockLength() const override { return keyCount_ % kBlockKeys; }
  std::span<const std::uint32_t> Block(int k) const override;
  std::span<std::uint32_t> Block(int k) override;
  std::uint32_t Key(int i) const override;

  BlockCursor FirstRange(int from, int to) const override;
  void NextRange(BlockCursor& cursor) const override;

  std::vector<std::uint8_t> CopyRecord() const override;
  void Consolidate() override;
  bool RecordBacked() const override { return recordBacked_; }
  std::span<const std::uint8_t> Record() const override;
  void AttachRecord(std::vector<std::uint8_t>&& record) override;

  void AddKeys(std::span<const std::uint32_t> keys) override;
  void AddRange(const IFingerprint& source, int from, int to) override;
  void AddAll(const IFingerprint& source) override;
  void ClearKeys() override;

  void AddToIndex(KeyIndexTable& index, int fingerprintNumber, int firstPosition) const override;

  std::span<std::uint8_t, kHeaderSize> Header() override;
  std::span<const std::uint8_t, kHeaderSize> Header() const override;
  std::string Name() const override;
  void SetName(std::string_view utf8) override;
  std::uint8_t Flags() const override;
  void SetFlags(std::uint8_t flags) override;
  std::int64_t Serial() const override;
  void SetSerial(std::int64_t serial) override;

  void SetEnabled(bool enabled) override;
  bool Enabled() const override;

  FingerprintData& Instance() override { return *this; }
  const FingerprintData& Instance() const override { return *this; }

 protected:
  // Every new block of block storage comes from here, so that tests can make
  // an allocation fail part-way through an append.
  virtual std::unique_ptr<KeyBlock> NewBlock();

 private:
  std::uint32_t* RecordKeys();
  const std::uint32_t* RecordKeys() const;
  std::size_t BlockLength(int k) const;
  void StoreKeyCount(int count);
  // Drops keys appended after a failure, back to `count` keys in `blocks` blocks.
  void Truncate(int count, std::size_t blocks) noexcept;

  // Record-backed: the whole record. Block storage: the 132 header bytes.
  std::vector<std::uint8_t> header_;
  // Block storage only; empty when record-backed.
  std::vector<std::unique_ptr<KeyBlock>> blocks_;
  bool recordBacked_ = false;
  int keyCount_ = 0;
  // Written by the window thread, read by the engine thread without a lock;
  // nothing else is published through it, so relaxed order is enough.
  std::atomic<std::uint8_t> enabled_{1};
};

}  // namespace kaz
