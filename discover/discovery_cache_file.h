#pragma once
// The discovery cache file: the keys of the key cache, the anchors that give
// them their times, and the keys of the ignored clips, so that discovery goes
// on where it stopped when the program starts again.
//
// Layout, all integers little-endian:
//
//   offset  size  content
//    0       8    magic: ASCII "KZDISCOV"
//    8       4    format version: 1
//   12       4    CRC-32 (the zlib polynomial) of every byte from offset 16 on
//   16       8    F: number of the first key
//   24       8    K: number of keys
//   32       4    A: number of anchors
//   36       4    I: number of ignored clips
//   40     4·K    the keys, oldest first
//    …    24·A    anchors: key number (8), date-time (IEEE double, 8), stream sample (signed, 8)
//    …            I ignored clips: key count n (4), then n keys
//
// Written as a whole through a temporary file renamed over the old one.
// Reading checks every size before it reads; a damaged, truncated, foreign
// or newer file raises DiscoveryCacheError with a message saying which.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "discover/key_cache.h"

namespace kaz {

class ClipDiscoverer;
class IgnoredClips;

class DiscoveryCacheError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DiscoveryCacheFile {
 public:
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::size_t kHeaderSize = 40;

  struct Content {
    std::uint64_t firstNumber = 0;
    std::vector<std::uint32_t> keys;
    std::vector<KeyCache::Anchor> anchors;
    std::vector<std::vector<std::uint32_t>> ignored;
  };

  // The checksum of a file's bytes, as stored at offset 12 (over the bytes
  // from offset 16 on; 0 for fewer bytes).
  static std::uint32_t Checksum(std::span<const std::uint8_t> bytes);

  static std::vector<std::uint8_t> Encode(const KeyCache& cache, const IgnoredClips& ignored);
  // Throws DiscoveryCacheError for anything but a whole, intact file of this
  // version or older.
  static Content Decode(std::span<const std::uint8_t> bytes);

  // Writes the discoverer's cache and ignored clips to `file`. Throws
  // FileStreamError when the file cannot be written.
  static void Write(const std::filesystem::path& file, const ClipDiscoverer& discoverer);
  // Reads and checks `file` (the whole file is in memory only while it is
  // decoded). Throws as Read does.
  static Content Load(const std::filesystem::path& file);
  // Reads `file` into the discoverer's cache and ignored clips (the newest
  // keys that its cache holds). Throws DiscoveryCacheError, with the file
  // name in the message, when the file cannot be read or is no intact
  // discovery cache; the discoverer is then left as it was.
  static void Read(const std::filesystem::path& file, ClipDiscoverer& discoverer);
};

}  // namespace kaz
