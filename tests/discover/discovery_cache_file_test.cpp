/*
 * Saves a discoverer's key cache and ignored clips to a file, reads them back and checks what
 * survives. The first test splits one generated stream between two discoverers that share nothing
 * but the file. The damage tests alter the bytes of a good file, one function per case, and expect
 * an error that leaves the reading discoverer as it was. Their offsets rely on the layout that the
 * fixed-byte test pins down: a 40-byte header, then keys, anchors and ignored clips.
 */
#include "discover/discovery_cache_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "discover/clip_discoverer.h"
#include "discover/ignored_clips.h"
#include "discover/key_cache.h"
#include "discovery_stream.h"
#include "support/temp_dir.h"

namespace kaz {
namespace {

using test_support::DiscoveryStream;

// Stream-buffer iterators take the bytes as they are, whitespace included. A file that cannot be
// opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening the stream truncates the file, so a shortened or empty vector leaves no old bytes
// behind.
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Leaves StartStretch to the caller, unlike DiscoverAll, because a discoverer that has read a
// cache must go on in the stretch it loaded. The last step may be shorter than 32 keys.
std::vector<DiscoveryEvent> Feed(ClipDiscoverer& discoverer, std::span<const std::uint32_t> keys) {
  std::vector<DiscoveryEvent> events;
  for (std::size_t i = 0; i < keys.size(); i += 32) {
    auto found = discoverer.AddKeys(keys.subspan(i, std::min<std::size_t>(32, keys.size() - i)));
    events.insert(events.end(), found.begin(), found.end());
  }
  auto last = discoverer.Finish();
  events.insert(events.end(), last.begin(), last.end());
  return events;
}

// The first play is heard before the program ends, the second after it
// starts again with the cache it saved: the clip is found.
TEST(DiscoveryCacheFile, DiscoveryGoesOnAcrossASaveAndALoad) {
  DiscoveryStream stream;
  stream.AddMusic(301, 10);
  stream.AddClip(41, 8, "clip");
  stream.AddMusic(302, 12);
  // The audio so far lasts 10 + 8 + 12 = 30 s, so the split falls just before the second play of
  // the clip.
  const std::size_t firstRun = stream.Keys().size();
  stream.AddClip(41, 8, "clip");
  stream.AddMusic(303, 8);
  const auto keys = stream.Keys();

  test_support::TempDir dir;
  const auto file = dir.Path() / "discovery.cache";
  {
    ClipDiscoverer before{DiscoverySettings{}};
    before.StartStretch(45000.0, DiscoveryStream::kFirstCentre);
    EXPECT_TRUE(Feed(before, std::span(keys).first(firstRun)).empty());
    before.Ignored().Add({1, 2, 3, 4});
    DiscoveryCacheFile::Write(file, before);
  }
  ClipDiscoverer after{DiscoverySettings{}};
  DiscoveryCacheFile::Read(file, after);
  EXPECT_EQ(after.Cache().NextNumber(), firstRun);
  ASSERT_EQ(after.Ignored().Clips().size(), 1u);
  EXPECT_EQ(after.Ignored().Clips()[0], (std::vector<std::uint32_t>{1, 2, 3, 4}));
  // The same stretch of input goes on (a later start would be a new stretch).
  const auto events = Feed(after, std::span(keys).subspan(firstRun));
  ASSERT_EQ(events.size(), 1u);
  const DiscoveredClip* clip = after.FindClip(events[0].clipId);
  ASSERT_NE(clip, nullptr);
  EXPECT_NEAR(DiscoveryStream::Seconds(clip->plays[0].beginSample), 10.0, 0.5);
  // StartStretch gave the time 45000.0 to sample kFirstCentre, not to sample 0, so a play 10 s
  // into the stream begins less than 10 s after that time.
  EXPECT_NEAR((clip->plays[0].begin - 45000.0) * kSecondsPerDay,
              10.0 - static_cast<double>(DiscoveryStream::kFirstCentre) / DiscoveryStream::kRate, 0.5);
  // Nothing was left beside the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

struct DamageCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  const char* message;  // a part of the error's message
};

// Puts a matching checksum into bytes 12 to 15, so that the damaged file gets past that test and
// reaches the check its case is about. The vector needs at least 16 bytes.
void FixChecksum(std::vector<std::uint8_t>& bytes) {
  const std::uint32_t crc = DiscoveryCacheFile::Checksum(bytes);
  std::memcpy(bytes.data() + 12, &crc, 4);
}

// Copies in the host's byte order, which is the file's order on a little-endian machine. The
// caller keeps the written range inside the vector.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
void PutU64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t v) { std::memcpy(bytes.data() + at, &v, 8); }

class DamagedCacheFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedCacheFile, IsRefusedWithAClearMessageAndChangesNothing) {
  DiscoverySettings settings;
  settings.expirySeconds = 60;
  ClipDiscoverer written(settings);
  written.StartStretch(45000.0, 0);
  std::vector<std::uint32_t> keys(500);
  // The odd multiplier gives 500 different keys modulo 2^32. They span 500 * 128 / 11025, about
  // 5.8 s, well inside the 60 s expiry.
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<std::uint32_t>(i * 2654435761u);
  written.AddKeys(keys);
  written.Ignored().Add({5, 6, 7});
  test_support::TempDir dir;
  const auto file = dir.Path() / "discovery.cache";
  DiscoveryCacheFile::Write(file, written);
  std::vector<std::uint8_t> bytes = ReadBytes(file);
  GetParam().damage(bytes);
  WriteBytes(file, bytes);

  ClipDiscoverer reader(settings);
  reader.StartStretch(46000.0, 0);
  // Ten keys of its own show whether a failed read touched the reader: a half-loaded cache would
  // move NextNumber away from 10.
  reader.AddKeys(std::span(keys).first(10));
  try {
    DiscoveryCacheFile::Read(file, reader);
    FAIL() << "read a damaged file";
  } catch (const DiscoveryCacheError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
  }
  EXPECT_EQ(reader.Cache().NextNumber(), 10u);
  EXPECT_TRUE(reader.Ignored().Clips().empty());
}

// HeaderOnly, Empty and Foreign leave the checksum unrepaired yet expect other messages, so length
// and magic must be tested before it. In HugeKeyCount, 2^62 keys of 4 bytes make 2^64 bytes, which
// wraps to 0 in 64 bits. In KeyNumbersOverflow, 2^64 - 1 plus 500 keys wraps to 499. In the anchor
// case, offset 40 + 2000 holds the first anchor's key number; 7 leaves keys 0 to 6 with no anchor
// before them.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedCacheFile,
    ::testing::Values(
        DamageCase{"FlippedKeyBit", [](auto& b) { b[100] ^= 0x10; }, "checksum"},
        DamageCase{"Truncated", [](auto& b) { b.resize(b.size() / 2); FixChecksum(b); }, "incomplete"},
        DamageCase{"HeaderOnly", [](auto& b) { b.resize(20); }, "incomplete"},
        DamageCase{"Empty", [](auto& b) { b.clear(); }, "no discovery cache"},
        DamageCase{"Foreign", [](auto& b) { std::memcpy(b.data(), "FINGERPRINT", 11); }, "no discovery cache"},
        DamageCase{"Newer", [](auto& b) { PutU32(b, 8, 2); FixChecksum(b); }, "newer version"},
        DamageCase{"HugeKeyCount", [](auto& b) { PutU64(b, 24, std::uint64_t{1} << 62); FixChecksum(b); }, "incomplete"},
        DamageCase{"KeyNumbersOverflow", [](auto& b) { PutU64(b, 16, ~std::uint64_t{0}); FixChecksum(b); }, "damaged"},
        DamageCase{"TrailingBytes", [](auto& b) { b.push_back(0); FixChecksum(b); }, "damaged"},
        DamageCase{"AnchorAfterTheKeys", [](auto& b) { PutU64(b, 40 + 4 * 500, 7); FixChecksum(b); }, "damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

// The layout, byte for byte; the checksum is the zlib CRC-32 of bytes 16 on.
TEST(DiscoveryCacheFile, WritesTheDocumentedBytes) {
  KeyCache cache(10);
  cache.StartStretch(45000.5, 6272);
  for (const std::uint32_t key : {0x11223344u, 0u, 0xA5A5A5A5u}) cache.Append(key);
  IgnoredClips ignored;
  ignored.Add({7, 8});
  const std::vector<std::uint8_t> expected = {
      'K', 'Z', 'D', 'I', 'S', 'C', 'O', 'V',          // magic
      0x01, 0x00, 0x00, 0x00,                          // version 1
      0xC4, 0xC0, 0xB6, 0xA9,                          // CRC-32
      0, 0, 0, 0, 0, 0, 0, 0,                          // first key number
      3, 0, 0, 0, 0, 0, 0, 0,                          // 3 keys
      1, 0, 0, 0,                                      // 1 anchor
      1, 0, 0, 0,                                      // 1 ignored clip
      0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0xA5, 0xA5, 0xA5, 0xA5,
      0, 0, 0, 0, 0, 0, 0, 0,                          // anchor: key 0
      0x00, 0x00, 0x00, 0x00, 0x10, 0xF9, 0xE5, 0x40,  // at 45000.5
      0x80, 0x18, 0, 0, 0, 0, 0, 0,                    // sample 6272
      2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};             // ignored clip of 2 keys
  EXPECT_EQ(DiscoveryCacheFile::Encode(cache, ignored), expected);
  const DiscoveryCacheFile::Content content = DiscoveryCacheFile::Decode(expected);
  EXPECT_EQ(content.keys, (std::vector<std::uint32_t>{0x11223344u, 0u, 0xA5A5A5A5u}));
  ASSERT_EQ(content.anchors.size(), 1u);
  EXPECT_EQ(content.anchors[0].sample, 6272);
  EXPECT_EQ(content.ignored, (std::vector<std::vector<std::uint32_t>>{{7, 8}}));
}

TEST(DiscoveryCacheFile, AMissingFileIsReported) {
  test_support::TempDir dir;
  ClipDiscoverer reader{DiscoverySettings{}};
  EXPECT_THROW(DiscoveryCacheFile::Read(dir.Path() / "none.cache", reader), DiscoveryCacheError);
}

}  // namespace
}  // namespace kaz
