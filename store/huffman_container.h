#pragma once
// The compressed file container of fingerprint files (*.kaf): one block of
// bytes, Huffman-coded with its code table, behind a header with a magic
// text, a format version and a checksum. The container knows nothing about
// what the block means.
//
// All functions are re-entrant: working storage lives in each call, so worker
// threads may compress and decompress files at the same time (not the same
// file name at once).
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kaz {

// Codes `data` and returns the container's bytes. The same block always gives
// the same bytes.
// Throws StoreError "Cannot compress an empty block." for an empty block, and
// StoreError when the block is larger than 2^31 - 1 bytes or its code table would
// not fit in the container (neither happens to fingerprint records).
std::vector<std::uint8_t> CompressToBytes(std::span<const std::uint8_t> data);

// Verifies and decodes container bytes, returning the original block.
// Throws FileFormatError (empty message) for a wrong magic text, a newer format
// version, a checksum mismatch and every other malformed content. The bytes
// are outside input: no content leads to a crash or to memory beyond what the
// bytes can justify (each coded byte costs at least one bit; the result is
// limited to 2^31 - 1 bytes).
std::vector<std::uint8_t> DecompressBytes(std::span<const std::uint8_t> fileBytes);

// Codes `data` and writes the container to `file`, creating it or replacing an
// existing file. The bytes go to a temporary file in the same folder that is
// renamed over `file` once complete, so an existing file is never left half
// written and nothing is left behind on failure.
// Throws what CompressToBytes throws, and FileStreamError
// "Cannot create file \"<file>\". <system error text>" when the file cannot
// be written.
void CompressToFile(std::span<const std::uint8_t> data, const std::filesystem::path& file);

// Reads `file` whole and decodes it as DecompressBytes does.
// Throws StoreError "Invalid Filename" when the file does not exist (or is a
// folder), FileStreamError "Cannot open file \"<file>\". <system error text>" when
// it cannot be opened or read, and FileFormatError for bad content.
std::vector<std::uint8_t> DecompressFromFile(const std::filesystem::path& file);

}  // namespace kaz
