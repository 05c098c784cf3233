// The frame-header search that tells the MP3 reader the stream's format.
#include "audio/mpeg_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_errors.h"
#include "audio/file_byte_source.h"
#include "audio/memory_byte_source.h"
#include "support/temp_dir.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Header bytes: b1 carries version, layer and protection, b2 bitrate index,
// rate index and padding, b3 the channel mode.
struct Header {
  std::uint8_t b1, b2, b3;
};
constexpr Header kMpeg1L3_128k_44100{0xFB, 0x90, 0x00};          // L = 417
constexpr Header kMpeg1L3_128k_44100_Padded{0xFB, 0x92, 0x00};   // L = 418
constexpr Header kMpeg2L3_64k_22050{0xF3, 0x80, 0x40};           // L = 208, joint stereo
constexpr Header kMpeg1L1_32k_44100{0xFF, 0x10, 0xC0};           // L = 32, mono
constexpr Header kMpeg25L3_8k_8000{0xE3, 0x18, 0xC0};            // L = 72, mono
constexpr Header kMpeg1L2_48k_44100_Stereo{0xFD, 0x20, 0x00};    // refused
constexpr Header kMpeg1L2_48k_44100_Mono{0xFD, 0x20, 0xC0};      // L = 156
constexpr Header kMpeg1L2_224k_44100_Mono{0xFD, 0xB0, 0xC0};     // refused
constexpr Header kMpeg1L2_224k_44100_Stereo{0xFD, 0xB0, 0x80};   // L = 731, dual channel
constexpr Header kMpeg1L3_Protected{0xFA, 0x90, 0x40};           // L = 417, CRC, joint stereo
constexpr Header kReservedVersion{0xEB, 0x90, 0x00};
constexpr Header kReservedLayer{0xF9, 0x90, 0x00};
constexpr Header kFreeFormat{0xFB, 0x00, 0x00};
constexpr Header kBadBitrate{0xFB, 0xF0, 0x00};
constexpr Header kReservedRate{0xFB, 0x9C, 0x00};

void Put(Bytes& bytes, std::size_t at, Header h) {
  if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
  bytes[at] = 0xFF;
  bytes[at + 1] = h.b1;
  bytes[at + 2] = h.b2;
  bytes[at + 3] = h.b3;
}

// A bare sync where the next frame would start.
void PutSync(Bytes& bytes, std::size_t at) { Put(bytes, at, {0xFB, 0x00, 0x00}); }

// An ID3v2 tag header whose size field is the four given bytes.
void PutId3v2(Bytes& bytes, std::uint8_t flags, std::uint8_t s6, std::uint8_t s7, std::uint8_t s8, std::uint8_t s9) {
  const Bytes tag = {'I', 'D', '3', 3, 0, flags, s6, s7, s8, s9};
  std::copy(tag.begin(), tag.end(), bytes.begin());
}

MpegHeaderInfo Parse(const Bytes& bytes) {
  MemoryByteSource source(bytes);
  return ParseMpegHeader(source);
}

struct FoundCase {
  std::string name;
  Bytes bytes;
  std::int32_t position;  // expected; -1: nothing accepted
  int version = 0, layer = 0, bitrate = 0, sampleRate = 0, padding = 0, channelMode = 0;
  bool isProtected = false;
  std::int64_t frameLength = 0;
};

// A file of `size` zero bytes with a header at `at` and a sync `follower` bytes later.
Bytes FramePair(std::size_t size, std::size_t at, Header h, std::size_t follower) {
  Bytes bytes(size, 0);
  Put(bytes, at, h);
  PutSync(bytes, at + follower);
  bytes.resize(std::max(size, at + follower + 4), 0);
  return bytes;
}

std::vector<FoundCase> FoundCases() {
  std::vector<FoundCase> cases;
  cases.push_back({"mpeg1_layer3_128k_follower_at_417", FramePair(2000, 0, kMpeg1L3_128k_44100, 417), 0, 1, 3, 128,
                   44100, 0, 0, false, 417});
  cases.push_back({"mpeg1_layer3_128k_follower_at_418_is_no_frame", FramePair(2000, 0, kMpeg1L3_128k_44100, 418), -1});
  cases.push_back({"padded_follower_at_418", FramePair(2000, 0, kMpeg1L3_128k_44100_Padded, 418), 0, 1, 3, 128, 44100,
                   1, 0, false, 418});
  cases.push_back({"padded_follower_at_417_is_no_frame", FramePair(2000, 0, kMpeg1L3_128k_44100_Padded, 417), -1});
  cases.push_back({"mpeg2_layer3_64k_22050_joint_stereo", FramePair(2000, 0, kMpeg2L3_64k_22050, 208), 0, 2, 3, 64,
                   22050, 0, 1, false, 208});
  cases.push_back({"layer1_32k_44100_mono", FramePair(2000, 0, kMpeg1L1_32k_44100, 32), 0, 1, 1, 32, 44100, 0, 3,
                   false, 32});
  cases.push_back({"layer1_follower_at_33_is_no_frame", FramePair(2000, 0, kMpeg1L1_32k_44100, 33), -1});
  cases.push_back({"mpeg25_layer3_8k_8000", FramePair(2000, 10, kMpeg25L3_8k_8000, 72), 10, 3, 3, 8, 8000, 0, 3,
                   false, 72});
  cases.push_back({"protected_header", FramePair(2000, 0, kMpeg1L3_Protected, 417), 0, 1, 3, 128, 44100, 0, 1, true,
                   417});
  cases.push_back({"layer2_48k_mono_allowed", FramePair(2000, 0, kMpeg1L2_48k_44100_Mono, 156), 0, 1, 2, 48, 44100, 0,
                   3, false, 156});
  cases.push_back({"layer2_48k_stereo_refused", FramePair(2000, 0, kMpeg1L2_48k_44100_Stereo, 156), -1});
  cases.push_back({"layer2_224k_dual_allowed", FramePair(2000, 0, kMpeg1L2_224k_44100_Stereo, 731), 0, 1, 2, 224,
                   44100, 0, 2, false, 731});
  cases.push_back({"layer2_224k_mono_refused", FramePair(2000, 0, kMpeg1L2_224k_44100_Mono, 731), -1});
  cases.push_back({"reserved_version_refused", FramePair(2000, 0, kReservedVersion, 417), -1});
  cases.push_back({"reserved_layer_refused", FramePair(2000, 0, kReservedLayer, 417), -1});
  cases.push_back({"free_format_refused", FramePair(2000, 0, kFreeFormat, 417), -1});
  cases.push_back({"bitrate_index_15_refused", FramePair(2000, 0, kBadBitrate, 417), -1});
  cases.push_back({"reserved_rate_refused", FramePair(2000, 0, kReservedRate, 417), -1});

  {  // A stray sync at 0 without a follower, the real first frame at 100.
    Bytes b(2000, 0);
    Put(b, 0, kMpeg1L3_128k_44100);
    Put(b, 100, kMpeg1L3_128k_44100);
    PutSync(b, 517);
    cases.push_back({"stray_sync_at_0_skipped", b, 100, 1, 3, 128, 44100, 0, 0, false, 417});
  }
  {  // Tag of 256 + 1 + 10 = 267 bytes. A frame pair inside the tag (at 50,
     // follower at 467) would win if the tag were scanned.
    Bytes b(2000, 0);
    PutId3v2(b, 0x00, 0, 0, 2, 1);
    Put(b, 50, kMpeg1L3_128k_44100);
    Put(b, 467, kMpeg1L3_128k_44100);
    Put(b, 267, kMpeg1L3_128k_44100);
    PutSync(b, 684);
    cases.push_back({"id3v2_tag_skipped", b, 267, 1, 3, 128, 44100, 0, 0, false, 417});
  }
  {  // Footer flag: the tag is 10 bytes longer (277); a pair starting at 267 is inside it.
    Bytes b(2000, 0);
    PutId3v2(b, 0x10, 0, 0, 2, 1);
    Put(b, 267, kMpeg1L3_128k_44100);
    PutSync(b, 684);
    Put(b, 277, kMpeg1L3_128k_44100);
    PutSync(b, 694);
    cases.push_back({"id3v2_footer_counted", b, 277, 1, 3, 128, 44100, 0, 0, false, 417});
  }
  {  // Tag of 7990 + 10 bytes: the working buffer must reach past 6000.
    Bytes b(12000, 0);
    PutId3v2(b, 0x00, 0, 0, 0x3E, 0x36);
    Put(b, 8000, kMpeg1L3_128k_44100);
    PutSync(b, 8417);
    cases.push_back({"large_id3v2_tag", b, 8000, 1, 3, 128, 44100, 0, 0, false, 417});
  }
  {  // Tag of 7990 + 10 bytes, frame 3001 bytes behind it: outside the scanned area.
    Bytes b(14000, 0);
    PutId3v2(b, 0x00, 0, 0, 0x3E, 0x36);
    Put(b, 11001, kMpeg1L3_128k_44100);
    PutSync(b, 11418);
    cases.push_back({"frame_beyond_tag_plus_3000", b, -1});
  }
  // 7000 bytes of other data before the first frame: outside the working buffer.
  cases.push_back({"first_frame_beyond_working_buffer", FramePair(9000, 7000, kMpeg1L3_128k_44100, 417), -1});
  // Header near the end of the working buffer; its follower is read from the file.
  cases.push_back({"follower_read_from_file", FramePair(7000, 5900, kMpeg1L3_128k_44100, 417), 5900, 1, 3, 128,
                   44100, 0, 0, false, 417});
  {  // The same, but the file ends right behind the follower's 4 bytes: not
     // enough file left to look at it.
    Bytes b = FramePair(7000, 5900, kMpeg1L3_128k_44100, 417);
    b.resize(5900 + 417 + 4);
    cases.push_back({"follower_at_end_of_file_not_read", b, -1});
  }
  {  // Exactly 128 bytes, four Layer I frames.
    Bytes b(128, 0);
    for (std::size_t at = 0; at < 128; at += 32) Put(b, at, kMpeg1L1_32k_44100);
    cases.push_back({"file_of_128_bytes", b, 0, 1, 1, 32, 44100, 0, 3, false, 32});
  }
  return cases;
}

TEST(ParseMpegHeaderTest, FindsTheFirstConfirmedHeader) {
  for (const FoundCase& c : FoundCases()) {
    SCOPED_TRACE(c.name);
    const MpegHeaderInfo info = Parse(c.bytes);
    ASSERT_EQ(info.Position, c.position);
    if (c.position < 0) continue;
    EXPECT_EQ(info.Version, c.version);
    EXPECT_EQ(info.Layer, c.layer);
    EXPECT_EQ(info.Bitrate, c.bitrate);
    EXPECT_EQ(info.SampleRate, c.sampleRate);
    EXPECT_EQ(info.Padding, c.padding);
    EXPECT_EQ(info.ChannelMode, c.channelMode);
    EXPECT_EQ(info.Protected, c.isProtected);
    EXPECT_EQ(MpegFrameLength(info), c.frameLength);
  }
}

TEST(ParseMpegHeaderTest, FileShorterThan128BytesIsAReadError) {
  Bytes b(127, 0);
  Put(b, 0, kMpeg1L1_32k_44100);
  Put(b, 32, kMpeg1L1_32k_44100);
  EXPECT_THROW(Parse(b), StreamReadError);
  EXPECT_THROW(Parse(Bytes{}), StreamReadError);
}

TEST(ParseMpegHeaderTest, ReadsFromAFile) {
  test_support::TempDir dir;
  Bytes b(3000, 0x55);
  Put(b, 1000, kMpeg2L3_64k_22050);
  PutSync(b, 1208);
  test_support::WriteFileBytes(dir.File("frames.mp3"), b);
  FileByteSource file(dir.File("frames.mp3"));
  const MpegHeaderInfo info = ParseMpegHeader(file);
  EXPECT_EQ(info.Position, 1000);
  EXPECT_EQ(info.SampleRate, 22050);
}

}  // namespace
}  // namespace kaz
