#pragma once
// A fingerprint file (*.kaf): the fingerprint's record — the 132-byte header
// followed by its keys, delta-coded (store/key_delta.h) — wrapped in the
// compressed container (store/huffman_container.h).
//
// The bytes of a file depend only on the name, flags and keys: the serial is
// written as 0 (it is assigned anew whenever a fingerprint enters memory).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "store/fingerprint_data.h"

namespace kaz {

// The record as it is stored: header with serial 0, keys delta-coded. The
// fingerprint itself is not changed.
std::vector<std::uint8_t> EncodeFingerprintRecord(const IFingerprint& fingerprint);

// Takes a stored record over as a fingerprint and decodes its keys. Throws
// StoreError "Wrong header in fingerprint." when the size does not match the key
// count.
std::shared_ptr<FingerprintData> DecodeFingerprintRecord(std::vector<std::uint8_t>&& record);

// Decodes the delta-coded keys of a freshly attached stored record in place.
void DecodeFingerprintKeys(FingerprintData& fingerprint);

// Writes `fingerprint` to `file` under `name` (UTF-8): the fingerprint is
// consolidated and given the name, then its stored record is compressed into
// the file. The file is replaced as a whole or not at all. Throws
// FileStreamError when the file cannot be written.
void WriteFingerprintFile(IFingerprint& fingerprint, std::string_view name, const std::filesystem::path& file);

// Reads a fingerprint file: StoreError "Invalid Filename" for a missing file,
// FileStreamError when it cannot be read, FileFormatError for a damaged container,
// StoreError "Wrong header in fingerprint." for a record whose size does not
// match its key count.
std::shared_ptr<FingerprintData> ReadFingerprintFile(const std::filesystem::path& file);

// As ReadFingerprintFile, from the file's bytes.
std::shared_ptr<FingerprintData> ReadFingerprintBytes(std::span<const std::uint8_t> fileBytes);

}  // namespace kaz
