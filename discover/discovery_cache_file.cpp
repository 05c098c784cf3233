/*
 * Turns the keys, anchors and ignored clips of a discoverer into one checksummed block of bytes
 * and back. Write encodes in memory and hands the bytes to WriteFileReplacing; Read goes through
 * Load, which takes in the file and has Decode check it, and calls Restore only with content that
 * passed. The order of the fields is laid down twice, in Encode and in Decode, so a change to one
 * needs the same change in the other.
 */
#include "discover/discovery_cache_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "discover/clip_discoverer.h"
#include "discover/ignored_clips.h"
#include "store/write_file_replacing.h"

namespace kaz {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'K', 'Z', 'D', 'I', 'S', 'C', 'O', 'V'};
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kCrcOffset = 12;
constexpr std::size_t kAnchorSize = 24;
// No cache of 24 hours comes near this; larger files are not taken in.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 31;

// Works byte by byte: the low byte of the running value, mixed with the input byte, picks a table
// entry that stands for eight single-bit steps. The table is filled on the first call and kept for
// later ones.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

class Writer {
 public:
  void U32(std::uint32_t v) { Raw(&v, 4); }
  void U64(std::uint64_t v) { Raw(&v, 8); }
  void F64(double v) { Raw(&v, 8); }
  void Keys(std::span<const std::uint32_t> keys) { Raw(keys.data(), keys.size() * 4); }
  // The cache's keys straight from its ring, without a copy of them first.
  void Keys(const KeyCache& cache) {
    // Key numbers run on while the ring wraps, so the loop goes by number and lets Key find the
    // slot; the output is oldest first.
    const std::size_t at = bytes_.size();
    bytes_.resize(at + cache.Size() * 4);
    std::uint8_t* out = bytes_.data() + at;
    for (std::uint64_t n = cache.OldestNumber(); n < cache.NextNumber(); ++n, out += 4) {
      const std::uint32_t key = cache.Key(n);
      std::memcpy(out, &key, 4);
    }
  }
  void Reserve(std::size_t size) { bytes_.reserve(size); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  void Raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  std::vector<std::uint8_t> bytes_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  std::uint32_t U32() { std::uint32_t v; Raw(&v, 4); return v; }
  std::uint64_t U64() { std::uint64_t v; Raw(&v, 8); return v; }
  double F64() { double v; Raw(&v, 8); return v; }
  // Raw checks the size before it moves at_, so at_ does not pass the end and this unsigned
  // difference cannot wrap.
  std::uint64_t Left() const { return bytes_.size() - at_; }
  void Keys(std::vector<std::uint32_t>& keys, std::uint64_t count) {
    // Dividing what is left, rather than multiplying the count, keeps a huge count from wrapping
    // round, and it bounds the resize by the bytes really there. With 10 bytes left, 2 keys pass
    // and 3 do not.
    if (count > Left() / 4) throw Truncated();
    keys.resize(static_cast<std::size_t>(count));
    Raw(keys.data(), keys.size() * 4);
  }
  static DiscoveryCacheError Truncated() { return DiscoveryCacheError("The discovery cache is incomplete."); }

 private:
  void Raw(void* out, std::size_t size) {
    if (size == 0) return;
    if (size > Left()) throw Truncated();
    std::memcpy(out, bytes_.data() + at_, size);
    at_ += size;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_;
};

static_assert(std::endian::native == std::endian::little, "the cache file is little-endian, as the host");

}  // namespace

std::uint32_t DiscoveryCacheFile::Checksum(std::span<const std::uint8_t> bytes) {
  return bytes.size() < kCrcOffset + 4 ? 0 : Crc32(bytes.subspan(kCrcOffset + 4));
}

std::vector<std::uint8_t> DiscoveryCacheFile::Encode(const KeyCache& cache, const IgnoredClips& ignored) {
  // A day of keys is 28 MB: the whole file is sized once, so that encoding
  // holds no second copy of it while the buffer grows.
  std::size_t size = kHeaderSize + cache.Size() * 4 + cache.Anchors().size() * 24;
  // With 2 keys, 1 anchor and one ignored clip of 3 keys: 40 + 8 + 24 + (4 + 12) = 88 bytes.
  for (const auto& clip : ignored.Clips()) size += 4 + clip.size() * 4;
  Writer w;
  w.Reserve(size);
  w.Bytes().assign(kMagic.begin(), kMagic.end());
  w.U32(kVersion);
  w.U32(0);  // the checksum, below
  w.U64(cache.OldestNumber());
  w.U64(cache.Size());
  w.U32(static_cast<std::uint32_t>(cache.Anchors().size()));
  w.U32(static_cast<std::uint32_t>(ignored.Clips().size()));
  w.Keys(cache);
  for (const KeyCache::Anchor& anchor : cache.Anchors()) {
    w.U64(anchor.number);
    w.F64(anchor.time);
    w.U64(static_cast<std::uint64_t>(anchor.sample));
  }
  for (const auto& clip : ignored.Clips()) {
    w.U32(static_cast<std::uint32_t>(clip.size()));
    w.Keys(clip);
  }
  std::vector<std::uint8_t>& bytes = w.Bytes();
  // The sum starts after the checksum field, so the 0 still standing there does not enter it, and
  // Decode gets the same value with the field filled in.
  const std::uint32_t crc = Checksum(bytes);
  std::memcpy(bytes.data() + kCrcOffset, &crc, 4);
  // bytes is a reference to the writer's member, so without the move the whole file would be
  // copied on return.
  return std::move(bytes);
}

DiscoveryCacheFile::Content DiscoveryCacheFile::Decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
    throw DiscoveryCacheError("This is no discovery cache.");
  }
  if (bytes.size() < kHeaderSize) throw Reader::Truncated();
  Reader header(bytes, kVersionOffset);
  const std::uint32_t version = header.U32();
  // The version is judged before the checksum, so a file of a later version is reported as such
  // even if its checksum is made differently.
  if (version == 0 || version > kVersion) {
    throw DiscoveryCacheError("The discovery cache was written by a newer version of the program.");
  }
  const std::uint32_t crc = header.U32();
  if (crc != Checksum(bytes)) {
    throw DiscoveryCacheError("The discovery cache is damaged (its checksum does not match).");
  }
  Content content;
  content.firstNumber = header.U64();
  const std::uint64_t keyCount = header.U64();
  const std::uint32_t anchorCount = header.U32();
  const std::uint32_t ignoredCount = header.U32();
  auto damaged = [](const char* what) { return DiscoveryCacheError(std::string("The discovery cache is damaged (") + what + ")."); };
  // firstNumber + keyCount, the number after the last key, must fit in 64 bits. The subtraction
  // tests this without forming the sum: at firstNumber 2^64 - 3, 2 keys pass and 3 do not.
  if (keyCount > std::numeric_limits<std::uint64_t>::max() - content.firstNumber) throw damaged("key numbers out of range");
  header.Keys(content.keys, keyCount);
  if (anchorCount > header.Left() / kAnchorSize) throw Reader::Truncated();
  content.anchors.resize(anchorCount);
  for (KeyCache::Anchor& anchor : content.anchors) {
    anchor.number = header.U64();
    anchor.time = header.F64();
    anchor.sample = static_cast<std::int64_t>(header.U64());
    if (!std::isfinite(anchor.time)) throw damaged("a time is no number");
  }
  for (std::size_t i = 1; i < content.anchors.size(); ++i) {
    if (content.anchors[i].number <= content.anchors[i - 1].number) throw damaged("stretches out of order");
  }
  // The first anchor may lie before the first key, as a stretch can outlast its oldest keys, but
  // not after it: with firstNumber 100, an anchor at 90 gives key 100 its time, one at 101 would
  // leave it without.
  if (keyCount > 0 && (content.anchors.empty() || content.anchors.front().number > content.firstNumber)) {
    throw damaged("keys without a time");
  }
  // Each clip takes at least its 4-byte count.
  if (ignoredCount > header.Left() / 4) throw Reader::Truncated();
  content.ignored.resize(ignoredCount);
  for (auto& clip : content.ignored) header.Keys(clip, header.U32());
  // Reader stops reads past the end; this catches the opposite, counts that describe less than the
  // file holds.
  if (header.Left() != 0) throw damaged("bytes after the end");
  return content;
}

void DiscoveryCacheFile::Write(const std::filesystem::path& file, const ClipDiscoverer& discoverer) {
  WriteFileReplacing(file, Encode(discoverer.Cache(), discoverer.Ignored()));
}

DiscoveryCacheFile::Content DiscoveryCacheFile::Load(const std::filesystem::path& file) {
  auto failure = [&](const std::string& reason) {
    return DiscoveryCacheError("\"" + file.string() + "\": " + reason);
  };
  std::ifstream in(file, std::ios::binary);
  if (!in) throw failure("The discovery cache cannot be opened.");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw failure("The discovery cache cannot be read.");
  if (static_cast<std::uint64_t>(size) > kMaxFileBytes) throw failure("The discovery cache is too large.");
  in.seekg(0);
  Content content;
  {
    // The file's bytes go before the keys enter the cache: a day of keys
    // is 28 MB, and the bytes would be a third copy.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw failure("The discovery cache cannot be read.");
    try {
      content = Decode(bytes);
    } catch (const DiscoveryCacheError& error) {
      throw failure(error.what());
    }
  }
  return content;
}

void DiscoveryCacheFile::Read(const std::filesystem::path& file, ClipDiscoverer& discoverer) {
  // Load throws before Restore is reached, so a file that fails a check does not touch the
  // discoverer.
  discoverer.Restore(Load(file));
}

}  // namespace kaz
