#pragma once
// IFingerprint: a fingerprint — a 132-byte header and the clip's keys in
// blocks of 8192.
//
// Header layout (little-endian, packed):
//   0    1   name length, 0 … 108
//   1    108 name; only the first (name length) bytes count. Windows-1252,
//            or UTF-8 for names Windows-1252 cannot hold: bytes that are
//            valid UTF-8 with a multi-byte sequence are read as UTF-8
//            (store/name_codec.h)
//   109  8   Serial, signed 64-bit (low 32 bits first)
//   117  9   unused, zero in records written here
//   126  1   reserved, zero
//   127  1   flags: exactly 2 marks an unnamed fingerprint
//   128  4   key count N, signed 32-bit
// A record is the header followed by the N keys as 32-bit words: 132 + 4·N bytes.
//
// Sharing: fingerprints are held as std::shared_ptr<IFingerprint>, whose
// reference count is thread-safe; the object and its buffers go with the
// last reference. The engine thread reads a loaded fingerprint's keys,
// Enabled() and header while the window thread may hold it too: only the
// enabled flag may change without pausing the engine (it is atomic); the
// name, flags and serial change only while the engine is paused. A
// fingerprint under construction is appended to by one thread at a time and
// read by no one until it has been written and loaded again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/block_cursor.h"

namespace kaz {

class KeyIndexTable;
class FingerprintData;

inline constexpr std::size_t kHeaderSize = 132;
inline constexpr std::size_t kNameLengthOffset = 0;
inline constexpr std::size_t kNameOffset = 1;
inline constexpr std::size_t kMaxNameLength = 108;
inline constexpr std::size_t kSerialOffset = 109;
inline constexpr std::size_t kFlagsOffset = 127;
inline constexpr std::size_t kKeyCountOffset = 128;
inline constexpr int kBlockKeys = BlockCursor::kBlockKeys;
inline constexpr std::uint8_t kUnnamedFlags = 2;

class IFingerprint {
 public:
  virtual ~IFingerprint() = default;

  // --- Size and blocks ---------------------------------------------------
  virtual int KeyCount() const = 0;
  // 132 + 4·KeyCount().
  virtual std::int64_t RecordSize() const = 0;
  // KeyCount() / 8192, KeyCount() % 8192 > 0, KeyCount() % 8192.
  virtual int FullBlockCount() const = 0;
  virtual bool HasPartialBlock() const = 0;
  virtual int PartialBlockLength() const = 0;
  // The keys in use of block k (8192, or PartialBlockLength() for a last
  // partial block). Precondition: 0 ≤ k < FullBlockCount() + HasPartialBlock().
  // The mutable view lets a writer code the keys in place; it does not
  // allow changing their number.
  virtual std::span<const std::uint32_t> Block(int k) const = 0;
  virtual std::span<std::uint32_t> Block(int k) = 0;
  // Key i. Precondition: 0 ≤ i < KeyCount().
  virtual std::uint32_t Key(int i) const = 0;

  // Block cursors over key positions (see store/block_cursor.h).
  virtual BlockCursor FirstRange(int from, int to) const = 0;
  virtual void NextRange(BlockCursor& cursor) const = 0;

  // --- Whole record --------------------------------------------------------
  // A new contiguous record: the header (its key count field set to
  // KeyCount()) followed by the plain keys. Throws std::bad_alloc.
  virtual std::vector<std::uint8_t> CopyRecord() const = 0;
  // Rebuilds the fingerprint as one record buffer (see AttachRecord).
  virtual void Consolidate() = 0;
  // True when the fingerprint is one record buffer (attached or
  // consolidated), false in block storage.
  virtual bool RecordBacked() const = 0;
  // The whole record buffer, RecordSize() bytes starting with the header, as
  // a writer hands it on. Throws std::logic_error in block storage.
  virtual std::span<const std::uint8_t> Record() const = 0;
  // Takes `record` over as the whole fingerprint: header and keys, the keys
  // used as they are (plain in memory, or still delta-coded when only the
  // header is to be rewritten). Throws StoreError "Wrong header in fingerprint."
  // when the size is not 132 + 4·N for the N in the record (including
  // records shorter than a header and negative N); the fingerprint and
  // `record` are then left unchanged.
  virtual void AttachRecord(std::vector<std::uint8_t>&& record) = 0;

  // --- Appending (fingerprints under construction) ---------------------------
  // Appends keys. All or nothing: on std::bad_alloc the blocks and the key
  // count are as before the call. Throws std::length_error when the count
  // would pass 2^31 − 1 and std::logic_error on a record-backed fingerprint
  // (consolidated or loaded), which is never appended to.
  virtual void AddKeys(std::span<const std::uint32_t> keys) = 0;
  // Appends source's keys from … to (to < from: nothing). Throws
  // std::out_of_range unless 0 ≤ from and to < source.KeyCount(); otherwise
  // as AddKeys, all or nothing. The source may be this fingerprint.
  virtual void AddRange(const IFingerprint& source, int from, int to) = 0;
  // Appends all of source's keys; as AddRange.
  virtual void AddAll(const IFingerprint& source) = 0;
  // Removes every key and keeps the header; the fingerprint is in block
  // storage afterwards and can be appended to again.
  virtual void ClearKeys() = 0;

  // --- Index -----------------------------------------------------------------
  // Adds every key but 0 to `index` with the value packed from
  // (fingerprintNumber, firstPosition + i) for key i.
  virtual void AddToIndex(KeyIndexTable& index, int fingerprintNumber, int firstPosition) const = 0;

  // --- Header ------------------------------------------------------------------
  // The 132 header bytes. The key count field (128 … 131) belongs to the
  // object: writing it does not change the number of keys.
  virtual std::span<std::uint8_t, kHeaderSize> Header() = 0;
  virtual std::span<const std::uint8_t, kHeaderSize> Header() const = 0;
  // The name as UTF-8, decoded from the field's UTF-8 or Windows-1252.
  virtual std::string Name() const = 0;
  // Stores the name in the field: as Windows-1252 (at most 108 characters)
  // when Windows-1252 holds it, else as UTF-8 cut to at most 108 bytes at a
  // character boundary. The rest of the field is zeroed.
  virtual void SetName(std::string_view utf8) = 0;
  virtual std::uint8_t Flags() const = 0;
  virtual void SetFlags(std::uint8_t flags) = 0;
  virtual std::int64_t Serial() const = 0;
  virtual void SetSerial(std::int64_t serial) = 0;

  // --- Recognition ---------------------------------------------------------------
  // A disabled fingerprint is skipped by the recognition. Any thread.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;

  // The implementing object.
  virtual FingerprintData& Instance() = 0;
  virtual const FingerprintData& Instance() const = 0;
};

}  // namespace kaz
