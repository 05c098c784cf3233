#include "audio/mpeg_header.h"

#include <algorithm>
#include <array>
#include <vector>

#include "audio/audio_errors.h"

namespace kaz {
namespace {

// Frame header, 4 bytes b0..b3, most significant bit first:
//   b0        11111111            sync (first 8 of 11 bits)
//   b1 7..5   111                 sync (last 3 bits)
//   b1 4..3   version             00 MPEG-2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1
//   b1 2..1   layer               11 Layer I, 10 Layer II, 01 Layer III, 00 reserved
//   b1 0      protection          0: a 16-bit CRC follows the header
//   b2 7..4   bitrate index       0 free format, 15 invalid
//   b2 3..2   sample-rate index   3 reserved
//   b2 1      padding
//   b2 0      private
//   b3 7..6   channel mode        0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
//   b3 5..0   mode extension, copyright, original, emphasis (not used)
//
// ID3v2 tag header, 10 bytes: "ID3", version (2 bytes), flags (1 byte, bit
// 0x10: a 10-byte footer follows the tag), size (4 bytes, 7 bits used of each).

constexpr std::int64_t kWorkingBufferSize = 6000;
constexpr std::int64_t kBytesBehindTag = 3000;

// kbit/s by index 1..14 (index 0 unused here).
constexpr std::array<std::array<int, 15>, 3> kBitratesMpeg1 = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // Layer III
}};
// MPEG-2 and MPEG-2.5.
constexpr std::array<std::array<int, 15>, 3> kBitratesMpeg2 = {{
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layer II
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layer III
}};
// Hz by version (1..3) and index 0..2.
constexpr std::array<std::array<int, 3>, 3> kSampleRates = {{
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG-2.5
}};

bool IsSync(std::uint8_t b0, std::uint8_t b1) { return b0 == 0xFF && b1 >= 0xE0; }

// Decodes the header at bytes b[0..3]; false when its fields are not acceptable.
bool DecodeHeader(const std::uint8_t* b, MpegHeaderInfo& info) {
  const int versionBits = (b[1] >> 3) & 3;
  const int layerBits = (b[1] >> 1) & 3;
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  if (versionBits == 1 || layerBits == 0) return false;
  // Free format (index 0) has no frame length to check the follower with.
  if (bitrateIndex == 0 || bitrateIndex == 15) return false;
  if (rateIndex == 3) return false;

  info.Version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
  info.Layer = 4 - layerBits;
  info.Protected = (b[1] & 1) == 0;
  const auto& table = info.Version == 1 ? kBitratesMpeg1 : kBitratesMpeg2;
  info.Bitrate = table[static_cast<std::size_t>(info.Layer - 1)][static_cast<std::size_t>(bitrateIndex)];
  info.SampleRate = kSampleRates[static_cast<std::size_t>(info.Version - 1)][static_cast<std::size_t>(rateIndex)];
  info.Padding = (b[2] >> 1) & 1;
  info.ChannelMode = b[3] >> 6;

  // Layer II allows only some bitrate / channel-mode pairs.
  if (info.Layer == 2) {
    const int r = info.Bitrate;
    const bool mono = info.ChannelMode == 3;
    if (!mono && (r == 32 || r == 48 || r == 56 || r == 80)) return false;
    if (mono && (r == 224 || r == 256 || r == 320 || r == 384)) return false;
  }
  return true;
}

}  // namespace

std::int64_t MpegFrameLength(const MpegHeaderInfo& header) {
  const std::int64_t bitrate = static_cast<std::int64_t>(header.Bitrate) * 1000;
  const std::int64_t rate = header.SampleRate;
  if (header.Layer == 1) return (12 * bitrate / rate + header.Padding) * 4;
  if (header.Layer == 3 && header.Version != 1) return 72 * bitrate / rate + header.Padding;
  return 144 * bitrate / rate + header.Padding;
}

MpegHeaderInfo ParseMpegHeader(ByteSource& source) {
  const std::int64_t fileSize = source.Size();

  // The working buffer holds the file bytes [base, end). It starts as the
  // first min(size, 6000) bytes.
  std::int64_t base = 0;
  std::int64_t end = std::min(fileSize, kWorkingBufferSize);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(end));
  source.Seek(0);
  source.ReadExact(buffer.data(), buffer.size());

  // A file too short to hold an ID3v1 tag is no MPEG file worth decoding.
  if (fileSize < static_cast<std::int64_t>(kId3v1TagSize)) throw StreamReadError();

  std::int64_t tagSize = 0;
  if (end >= 10 && buffer[0] == 'I' && buffer[1] == 'D' && buffer[2] == '3') {
    // The size bytes are taken as they are, without masking the top bits.
    tagSize = (static_cast<std::int64_t>(buffer[6]) << 21) + (static_cast<std::int64_t>(buffer[7]) << 14) +
              (static_cast<std::int64_t>(buffer[8]) << 7) + buffer[9] + 10;
    if (buffer[5] & 0x10) tagSize += 10;
    if (end < tagSize + kBytesBehindTag) {
      // Only the bytes behind the tag are scanned, so only they are loaded;
      // the tag itself may be large.
      end = std::min(fileSize, tagSize + kBytesBehindTag);
      base = std::min(tagSize, end);
      buffer.assign(static_cast<std::size_t>(end - base), 0);
      source.Seek(base);
      source.ReadExact(buffer.data(), buffer.size());
    }
  }

  auto at = [&](std::int64_t pos) { return buffer[static_cast<std::size_t>(pos - base)]; };
  MpegHeaderInfo info;
  for (std::int64_t p = tagSize; p + 4 <= end; ++p) {
    if (!IsSync(at(p), at(p + 1))) continue;
    const std::uint8_t header[4] = {at(p), at(p + 1), at(p + 2), at(p + 3)};
    MpegHeaderInfo candidate;
    if (!DecodeHeader(header, candidate)) continue;

    // Confirm by the sync of the next frame.
    const std::int64_t q = p + MpegFrameLength(candidate);
    std::uint8_t next[4] = {0, 0, 0, 0};
    if (q <= end - 2) {
      next[0] = at(q);
      next[1] = at(q + 1);
    } else if (q + 4 < fileSize) {
      source.Seek(q);
      source.ReadExact(next, 4);
    } else {
      continue;
    }
    if (!IsSync(next[0], next[1])) continue;

    candidate.Position = static_cast<std::int32_t>(p);
    return candidate;
  }
  return info;
}

}  // namespace kaz
