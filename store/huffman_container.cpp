#include "store/huffman_container.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "common/file_handle.h"
#include "store/huffman_decoder.h"
#include "store/huffman_encoder.h"
#include "store/store_errors.h"
#include "store/write_file_replacing.h"

namespace kaz {

namespace {

// Container layout, all integers little-endian:
//
//   offset  size  content
//    0      11    magic: ASCII "FINGERPRINT", no terminator
//   11       1    0
//   12       4    format version, IEEE single precision: 1.9 (33 33 F3 3F)
//   16       8    0
//   24       4    checksum: sum modulo 2^32 of the file's little-endian 32-bit
//                 words from offset 0, this field counted as 0; the last
//                 1 ... 3 bytes of a size that is no multiple of 4 not counted
//   28       1    meaningful bits in the last byte of the coded data, 1 ... 7;
//                 0 means all 8
//   29       4    L: length of the code table, signed, 0 ... 1492
//   33       L    code table: per byte value that occurs, ascending: value (1),
//                 code length n (1), n code bits MSB first in ceil(n/8) bytes
//   33 + L  rest  coded data: the code of every input byte in order, MSB first
//
// Bytes 0 ... 23 are the same in every file written.
constexpr std::array<std::uint8_t, 24> kHeaderTemplate = {'F',  'I',  'N',  'G',  'E', 'R', 'P', 'R',
                                                          'I',  'N',  'T',  0x00,  // magic, 0
                                                          0x33, 0x33, 0xF3, 0x3F,  // version 1.9f
                                                          0,    0,    0,    0,    0,   0,   0,   0};
constexpr std::size_t kMagicLength = 11;
constexpr std::size_t kVersionOffset = 12;
constexpr std::size_t kChecksumOffset = 24;
constexpr std::size_t kBitCountOffset = 28;
constexpr std::size_t kTableLengthOffset = 29;
constexpr std::size_t kTableOffset = 33;
constexpr std::int32_t kMaxTableLength = 1492;
// Versions up to this one, as round(version * 10), are read.
constexpr double kNewestVersionTimesTen = 19.0;
// Blocks and their sizes are signed 32-bit in the file format's world.
constexpr std::size_t kMaxBlockBytes = std::numeric_limits<std::int32_t>::max();
// A Huffman code takes at most 8 bits per byte on average (no worse than the
// bytes themselves), so no container of such a block is larger than this.
constexpr std::size_t kMaxFileBytes = kMaxBlockBytes + kTableOffset + kMaxTableLength;

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Sum of the whole little-endian words, with the checksum field counted as 0.
std::uint32_t Checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  const std::size_t words = bytes.size() / 4;
  for (std::size_t w = 0; w < words; ++w) sum += ReadLe32(bytes, 4 * w);
  if (bytes.size() >= kChecksumOffset + 4) sum -= ReadLe32(bytes, kChecksumOffset);
  return sum;
}

// round(version * 10) <= 19, rounding halves away from zero or to even alike
// (19.5 goes to 20 either way). The product of a float and 10 is exact in a
// double, so 1.95f (19.5000005) is refused and 1.94f accepted. A version that
// cannot be rounded (NaN, infinite) is refused.
bool VersionReadable(float version) {
  const double timesTen = static_cast<double>(version) * 10.0;
  return std::isfinite(timesTen) && timesTen < kNewestVersionTimesTen + 0.5;
}

std::string SystemErrorText(int error) { return std::system_category().message(error); }

FileStreamError OpenError(const std::filesystem::path& file, int error) {
  return FileStreamError("Cannot open file \"" + file.string() + "\". " + SystemErrorText(error));
}

std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& file) {
  FileHandle f(std::fopen(file.c_str(), "rbe"));
  if (!f) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) throw StoreError("Invalid Filename");
    throw OpenError(file, error);
  }
  struct stat info {};
  if (::fstat(::fileno(f.get()), &info) != 0) throw OpenError(file, errno);
  // A folder is no file of that name.
  if (S_ISDIR(info.st_mode)) throw StoreError("Invalid Filename");

  // Read straight into a buffer of the file's size; a file that grows while
  // read (or is no regular file) goes on in pieces.
  std::vector<std::uint8_t> bytes;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) throw FileFormatError();
    bytes.resize(static_cast<std::size_t>(info.st_size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
  }
  std::array<std::uint8_t, 32768> piece;
  while (!std::ferror(f.get()) && !std::feof(f.get())) {
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), f.get());
    // No container this program writes comes near this size; do not read on
    // without end (a device, or a file growing as it is read).
    if (got > kMaxFileBytes - bytes.size()) throw FileFormatError();
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  }
  if (std::ferror(f.get())) throw OpenError(file, errno);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> CompressToBytes(std::span<const std::uint8_t> data) {
  if (data.empty()) throw StoreError("Cannot compress an empty block.");
  if (data.size() > kMaxBlockBytes) throw StoreError("Cannot compress a block larger than 2147483647 bytes.");

  const HuffmanEncoder encoder(data);
  const std::vector<std::uint8_t> table = encoder.Table();
  // Only blocks of extreme byte distributions have codes long enough for
  // this; a reader refuses such a table, so no such file is written.
  if (table.size() > static_cast<std::size_t>(kMaxTableLength)) {
    throw StoreError("Cannot compress this block: its code table is too large.");
  }

  const std::uint64_t codedBits = encoder.CodedBits();
  const std::size_t dataOffset = kTableOffset + table.size();
  std::vector<std::uint8_t> file(dataOffset + static_cast<std::size_t>((codedBits + 7) / 8));
  std::copy(kHeaderTemplate.begin(), kHeaderTemplate.end(), file.begin());
  file[kBitCountOffset] = static_cast<std::uint8_t>(codedBits % 8);
  WriteLe32(file, kTableLengthOffset, static_cast<std::uint32_t>(table.size()));
  std::copy(table.begin(), table.end(), file.begin() + kTableOffset);
  encoder.Encode(data, std::span<std::uint8_t>(file).subspan(dataOffset));
  WriteLe32(file, kChecksumOffset, Checksum(file));
  return file;
}

std::vector<std::uint8_t> DecompressBytes(std::span<const std::uint8_t> fileBytes) {
  if (fileBytes.size() < kTableOffset) throw FileFormatError();
  if (!std::equal(kHeaderTemplate.begin(), kHeaderTemplate.begin() + kMagicLength, fileBytes.begin())) {
    throw FileFormatError();
  }
  if (!VersionReadable(std::bit_cast<float>(ReadLe32(fileBytes, kVersionOffset)))) throw FileFormatError();
  if (Checksum(fileBytes) != ReadLe32(fileBytes, kChecksumOffset)) throw FileFormatError();

  const unsigned lastBits = fileBytes[kBitCountOffset];
  if (lastBits > 7) throw FileFormatError();
  const auto tableLength = static_cast<std::int32_t>(ReadLe32(fileBytes, kTableLengthOffset));
  if (tableLength < 0 || tableLength > kMaxTableLength) throw FileFormatError();
  if (static_cast<std::size_t>(tableLength) > fileBytes.size() - kTableOffset) throw FileFormatError();

  const HuffmanDecoder decoder(fileBytes.subspan(kTableOffset, static_cast<std::size_t>(tableLength)));
  const auto data = fileBytes.subspan(kTableOffset + static_cast<std::size_t>(tableLength));
  // 8 * (D - 1) + c meaningful bits in D data bytes; none when there are no data.
  const std::uint64_t meaningfulBits =
      data.empty() ? 0 : 8 * (std::uint64_t{data.size()} - 1) + (lastBits == 0 ? 8 : lastBits);
  return decoder.Decode(data, meaningfulBits, kMaxBlockBytes);
}

void CompressToFile(std::span<const std::uint8_t> data, const std::filesystem::path& file) {
  WriteFileReplacing(file, CompressToBytes(data));
}

std::vector<std::uint8_t> DecompressFromFile(const std::filesystem::path& file) {
  return DecompressBytes(ReadWhole(file));
}

}  // namespace kaz
