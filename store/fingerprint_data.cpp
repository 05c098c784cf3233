/*
 * Holds a fingerprint's header and its 32-bit keys, either in separate blocks or in one contiguous
 * record, and lets readers walk both forms through Block and Key. Appending fills the blocks;
 * Consolidate and AttachRecord switch to the record form, in which AddKeys throws until ClearKeys
 * returns to blocks. Block lengths and the record size are derived from keyCount_, which
 * StoreKeyCount also copies into the header.
 */
#include "store/fingerprint_data.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "store/key_index_table.h"
#include "store/name_codec.h"
#include "store/store_errors.h"

namespace kaz {

// Records are little-endian; keys and header fields are read and written as
// host integers in place.
static_assert(std::endian::native == std::endian::little, "fingerprint records assume a little-endian host");

namespace {

constexpr const char* kWrongHeader = "Wrong header in fingerprint.";

std::int32_t ReadKeyCount(const std::uint8_t* header) {
  std::int32_t n = 0;
  std::memcpy(&n, header + kKeyCountOffset, sizeof n);
  return n;
}

}  // namespace

FingerprintData::FingerprintData() : header_(kHeaderSize, 0) {}

FingerprintData::FingerprintData(std::vector<std::uint8_t>&& record) { AttachRecord(std::move(record)); }

// Computed in 64 bits because the byte size can pass the int range long before the key count does.
std::int64_t FingerprintData::RecordSize() const {
  return static_cast<std::int64_t>(kHeaderSize) + 4 * static_cast<std::int64_t>(keyCount_);
}

// With 10000 keys, block 0 has 8192 and block 1 has the remaining 1808.
std::size_t FingerprintData::BlockLength(int k) const {
  return k < FullBlockCount() ? static_cast<std::size_t>(kBlockKeys) : static_cast<std::size_t>(PartialBlockLength());
}

// The record buffer comes from operator new, aligned for any scalar, and 132
// is a multiple of 4, so the keys are properly aligned 32-bit words.
std::uint32_t* FingerprintData::RecordKeys() { return reinterpret_cast<std::uint32_t*>(header_.data() + kHeaderSize); }

const std::uint32_t* FingerprintData::RecordKeys() const {
  return reinterpret_cast<const std::uint32_t*>(header_.data() + kHeaderSize);
}

std::span<const std::uint32_t> FingerprintData::Block(int k) const {
  // k is not checked: it must name a full block or the existing partial one. An empty fingerprint
  // in block storage has no block 0.
  const std::uint32_t* keys =
      recordBacked_ ? RecordKeys() + static_cast<std::size_t>(k) * kBlockKeys : blocks_[static_cast<std::size_t>(k)]->data();
  return {keys, BlockLength(k)};
}

std::span<std::uint32_t> FingerprintData::Block(int k) {
  std::uint32_t* keys =
      recordBacked_ ? RecordKeys() + static_cast<std::size_t>(k) * kBlockKeys : blocks_[static_cast<std::size_t>(k)]->data();
  return {keys, BlockLength(k)};
}

std::uint32_t FingerprintData::Key(int i) const {
  if (recordBacked_) {
    return RecordKeys()[i];
  }
  // Key 10000 is found in block 1 at index 1808.
  return (*blocks_[static_cast<std::size_t>(i / kBlockKeys)])[static_cast<std::size_t>(i % kBlockKeys)];
}

BlockCursor FingerprintData::FirstRange(int from, int to) const { return BlockCursor::First(from, to); }

void FingerprintData::NextRange(BlockCursor& cursor) const { cursor.Next(); }

std::vector<std::uint8_t> FingerprintData::CopyRecord() const {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(RecordSize()));
  std::memcpy(record.data(), header_.data(), kHeaderSize);
  // The count is taken from keyCount_ and not from the copied header, which callers can overwrite
  // through Header().
  std::memcpy(record.data() + kKeyCountOffset, &keyCount_, sizeof keyCount_);
  std::uint8_t* out = record.data() + kHeaderSize;
  const int blocks = FullBlockCount() + (HasPartialBlock() ? 1 : 0);
  for (int k = 0; k < blocks; ++k) {
    const std::span<const std::uint32_t> keys = Block(k);
    std::memcpy(out, keys.data(), keys.size_bytes());
    out += keys.size_bytes();
  }
  return record;
}

void FingerprintData::Consolidate() {
  // The copy is complete before any member changes, because CopyRecord reads the old header and
  // blocks, and a failed allocation then leaves the fingerprint as it was. Spans obtained earlier
  // from Block or Header become invalid here.
  std::vector<std::uint8_t> record = CopyRecord();
  header_ = std::move(record);
  blocks_.clear();
  recordBacked_ = true;
}

std::span<const std::uint8_t> FingerprintData::Record() const {
  if (!recordBacked_) {
    throw std::logic_error("The fingerprint is not one record");
  }
  return {header_.data(), static_cast<std::size_t>(RecordSize())};
}

void FingerprintData::AttachRecord(std::vector<std::uint8_t>&& record) {
  // Must precede ReadKeyCount, which reads inside the header without a check of its own.
  if (record.size() < kHeaderSize) {
    throw StoreError(kWrongHeader);
  }
  const std::int32_t n = ReadKeyCount(record.data());
  // In 64 bits: 132 + 4·N must not wrap for any N the bytes can hold.
  if (n < 0 || static_cast<std::uint64_t>(kHeaderSize) + 4 * static_cast<std::uint64_t>(n) != record.size()) {
    throw StoreError(kWrongHeader);
  }
  // Members change only after both checks, so a rejected record leaves the fingerprint intact.
  header_ = std::move(record);
  blocks_.clear();
  recordBacked_ = true;
  keyCount_ = n;
}

std::unique_ptr<FingerprintData::KeyBlock> FingerprintData::NewBlock() {
  // Each block is written up to the key count before it is read.
  return std::make_unique_for_overwrite<KeyBlock>();
}

void FingerprintData::StoreKeyCount(int count) {
  keyCount_ = count;
  std::memcpy(header_.data() + kKeyCountOffset, &count, sizeof count);
}

// Callers pass a state from before the append, so resize only frees blocks and needs no memory.
// Surplus keys in the kept partial block lie beyond the count and are overwritten by the next
// append.
void FingerprintData::Truncate(int count, std::size_t blocks) noexcept {
  blocks_.resize(blocks);
  StoreKeyCount(count);
}

void FingerprintData::AddKeys(std::span<const std::uint32_t> keys) {
  if (recordBacked_) {
    throw std::logic_error("Keys cannot be appended to a consolidated fingerprint");
  }
  if (keys.empty()) {
    return;
  }
  // Compares with the room left instead of adding first, since the sum could overflow.
  if (keys.size() > static_cast<std::size_t>(INT_MAX - keyCount_)) {
    throw std::length_error("Too many keys in fingerprint");
  }
  const auto n = static_cast<std::size_t>(keys.size());
  const auto used = static_cast<std::size_t>(keyCount_ % kBlockKeys);
  // Tops up the last block first, then spreads the rest over new ones. With 10000 keys stored and
  // 20000 added, used is 1808, intoPartial 6384 and rest 13616, which needs two new blocks of 8192
  // and 5424 keys.
  const std::size_t intoPartial = used > 0 ? std::min(kBlockKeys - used, n) : 0;
  const std::size_t rest = n - intoPartial;
  const std::size_t newBlocks = (rest + kBlockKeys - 1) / kBlockKeys;

  // Every allocation comes first, so that a failure leaves nothing changed.
  const std::size_t before = blocks_.size();
  if (blocks_.capacity() < before + newBlocks) {
    // Growing at least twofold keeps many small appends from moving the pointer list each time.
    blocks_.reserve(std::max(before + newBlocks, 2 * blocks_.capacity()));
  }
  try {
    for (std::size_t b = 0; b < newBlocks; ++b) {
      // The reserved capacity means push_back itself cannot fail, only NewBlock can; the handler
      // then drops the blocks added so far.
      blocks_.push_back(NewBlock());
    }
  } catch (...) {
    blocks_.resize(before);
    throw;
  }

  // Nothing from here on throws. A non-zero intoPartial implies that block before - 1 exists and
  // is partly filled.
  if (intoPartial > 0) {
    std::copy_n(keys.data(), intoPartial, blocks_[before - 1]->data() + used);
  }
  const std::uint32_t* src = keys.data() + intoPartial;
  for (std::size_t b = 0; b < newBlocks; ++b) {
    const std::size_t len = std::min<std::size_t>(kBlockKeys, rest - b * kBlockKeys);
    std::copy_n(src, len, blocks_[before + b]->data());
    src += len;
  }
  // Raised last, once the keys are in place; the check against INT_MAX above makes the cast and
  // the sum fit.
  StoreKeyCount(keyCount_ + static_cast<int>(n));
}

void FingerprintData::AddRange(const IFingerprint& source, int from, int to) {
  // Comes before the bounds check so that AddAll on an empty source, which passes 0 and -1, does
  // nothing.
  if (to < from) {
    return;
  }
  if (from < 0 || to >= source.KeyCount()) {
    throw std::out_of_range("Key range outside the fingerprint");
  }
  if (&source == this) {
    // Appending may write into the block being read: take the keys out first.
    std::vector<std::uint32_t> keys(static_cast<std::size_t>(to - from) + 1);
    for (int i = from; i <= to; ++i) {
      keys[static_cast<std::size_t>(i - from)] = Key(i);
    }
    AddKeys(keys);
    return;
  }
  // Each AddKeys call is all or nothing, but a range may take several calls. Remembering the
  // starting state lets a failure on a later piece undo the earlier ones too.
  const int countBefore = keyCount_;
  const std::size_t blocksBefore = blocks_.size();
  try {
    BlockCursor c = source.FirstRange(from, to);
    for (;;) {
      // For keys 8000 to 9000 the first piece is 192 keys at the end of block 0, the second is
      // keys 0 to 808 of block 1: 1001 in total.
      AddKeys(source.Block(c.block).subspan(static_cast<std::size_t>(c.first),
                                             static_cast<std::size_t>(c.last - c.first + 1)));
      if (c.lastRange) {
        break;
      }
      source.NextRange(c);
    }
  } catch (...) {
    Truncate(countBefore, blocksBefore);
    throw;
  }
}

void FingerprintData::AddAll(const IFingerprint& source) { AddRange(source, 0, source.KeyCount() - 1); }

void FingerprintData::ClearKeys() {
  // A fresh buffer of header size lets go of the memory of a whole record, which shrinking the old
  // vector would keep. It is allocated before anything is changed.
  std::vector<std::uint8_t> header(header_.begin(), header_.begin() + kHeaderSize);
  header_ = std::move(header);
  blocks_.clear();
  recordBacked_ = false;
  StoreKeyCount(0);
}

void FingerprintData::AddToIndex(KeyIndexTable& index, int fingerprintNumber, int firstPosition) const {
  // Positions wrap on 32 bits like the packed value itself.
  auto position = static_cast<std::uint32_t>(firstPosition);
  const int blocks = FullBlockCount() + (HasPartialBlock() ? 1 : 0);
  for (int k = 0; k < blocks; ++k) {
    for (const std::uint32_t key : Block(k)) {
      // Key i is entered at firstPosition + i, counting on across block boundaries.
      index.AddKey(key, fingerprintNumber, static_cast<int>(position++));
    }
  }
}

std::span<std::uint8_t, kHeaderSize> FingerprintData::Header() {
  // header_ has at least kHeaderSize bytes in both storage modes. The view lasts only until
  // Consolidate, AttachRecord or ClearKeys replaces the buffer.
  return std::span<std::uint8_t, kHeaderSize>(header_.data(), kHeaderSize);
}

std::span<const std::uint8_t, kHeaderSize> FingerprintData::Header() const {
  return std::span<const std::uint8_t, kHeaderSize>(header_.data(), kHeaderSize);
}

std::string FingerprintData::Name() const {
  // Foreign records may claim more than the field holds.
  const std::size_t length = std::min<std::size_t>(header_[kNameLengthOffset], kMaxNameLength);
  return DecodeRecordName(std::string_view(reinterpret_cast<const char*>(header_.data() + kNameOffset), length));
}

void FingerprintData::SetName(std::string_view utf8) {
  const std::string bytes = EncodeRecordName(utf8, kMaxNameLength);
  header_[kNameLengthOffset] = static_cast<std::uint8_t>(bytes.size());
  std::uint8_t* field = header_.data() + kNameOffset;
  std::memcpy(field, bytes.data(), bytes.size());
  // Zeroes the rest of the field so that no tail of a longer earlier name stays in the record. The
  // subtraction relies on the encoded name being no longer than kMaxNameLength.
  std::memset(field + bytes.size(), 0, kMaxNameLength - bytes.size());
}

std::uint8_t FingerprintData::Flags() const { return header_[kFlagsOffset]; }

void FingerprintData::SetFlags(std::uint8_t flags) { header_[kFlagsOffset] = flags; }

std::int64_t FingerprintData::Serial() const {
  std::int64_t serial = 0;
  // Copying bytes puts no alignment demand on the serial's offset.
  std::memcpy(&serial, header_.data() + kSerialOffset, sizeof serial);
  return serial;
}

void FingerprintData::SetSerial(std::int64_t serial) {
  std::memcpy(header_.data() + kSerialOffset, &serial, sizeof serial);
}

void FingerprintData::SetEnabled(bool enabled) { enabled_.store(enabled ? 1 : 0, std::memory_order_relaxed); }

bool FingerprintData::Enabled() const { return enabled_.load(std::memory_order_relaxed) != 0; }

}  // namespace kaz
