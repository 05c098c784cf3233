// Fuzzes the reader of the compressed file container with arbitrary file
// bytes. Bad content must end in an exception derived from kaz::StoreError;
// anything else escaping, or a sanitizer report, is a bug. Whatever decodes
// must survive a round trip: compressed again and read back, it gives the
// same bytes.
//
// Each input is read twice: as it is, and with its checksum field made to
// match, so that mutations of the code table and the data get past the
// checksum and reach the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "store/huffman_container.h"
#include "store/store_errors.h"

namespace {

constexpr std::size_t kChecksumOffset = 24;

// Sum of the little-endian 32-bit words, the checksum field counted as 0.
void MatchChecksum(std::vector<std::uint8_t>& file) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= file.size(); i += 4) {
    if (i == kChecksumOffset) continue;
    sum += static_cast<std::uint32_t>(file[i]) | static_cast<std::uint32_t>(file[i + 1]) << 8 |
           static_cast<std::uint32_t>(file[i + 2]) << 16 | static_cast<std::uint32_t>(file[i + 3]) << 24;
  }
  for (std::size_t i = 0; i < 4; ++i) file[kChecksumOffset + i] = static_cast<std::uint8_t>(sum >> (8 * i));
}

void ReadAndRoundTrip(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> block;
  try {
    block = kaz::DecompressBytes(bytes);
  } catch (const kaz::StoreError&) {
    return;
  }
  if (block.empty()) return;
  // The block of a fuzz input is small: compressing it must succeed.
  const std::vector<std::uint8_t> file = kaz::CompressToBytes(block);
  if (kaz::DecompressBytes(file) != block) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadAndRoundTrip(std::span<const std::uint8_t>(data, size));
  if (size >= kChecksumOffset + 4) {
    std::vector<std::uint8_t> matched(data, data + size);
    MatchChecksum(matched);
    ReadAndRoundTrip(matched);
  }
  return 0;
}
