/*
 * Picks the reader for a WAV file by looking at its header alone. The source is walked chunk by
 * chunk to the first "fmt " record, whose tag, channel count and bit depth decide the route; a
 * header that fails a check falls back to the classic one. The source is then rewound and handed
 * over to the chosen reader, which becomes its owner.
 */
#include "audio/wav_route.h"

#include <algorithm>
#include <cstring>

#include "audio/file_byte_source.h"
#include "audio/pcm_mixdown.h"
#include "audio/sndfile_reader.h"
#include "audio/wav_reader.h"

namespace kaz {
namespace {

// The "fmt " record, as far as it is looked at here:
//   0  uint16 format tag      2  uint16 channels
//  14  uint16 bits per sample (container size)
//  16  uint16 extra size      (18 bytes and more)
//  24  16-byte subformat GUID, its first two bytes the format tag it stands
//      for (extensible records of 40 bytes)
constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
constexpr std::size_t kPlainRecordSize = 16;
constexpr std::size_t kExtensibleRecordSize = 40;
constexpr std::size_t kSubformatOffset = 24;
constexpr unsigned kMaxChannels = 1024;
// 16 bits in stereo gives false and stays classic, while 16 bits in 6 channels or 24 bits in mono
// gives true. An unlisted depth such as 12 is false whatever the channel count.
bool WidePcm(unsigned bits, unsigned channels) {
  const bool knownBits = bits == 8 || bits == 16 || bits == 24 || bits == 32;
  return knownBits && (bits > 16 || channels > 2);
}

bool FloatBits(unsigned bits) { return bits == 32 || bits == 64; }

WavRoute RouteOfRecord(const std::uint8_t* record, std::size_t size) {
  const std::uint16_t tag = ReadUint16Le(record);
  const unsigned channels = ReadUint16Le(record + 2);
  const unsigned bits = ReadUint16Le(record + 14);
  if (channels < 1 || channels > kMaxChannels) return WavRoute::Classic;
  std::uint16_t coding = tag;
  if (tag == kTagExtensible) {
    // The subformat tag lies at bytes 24 and 25, so a shorter record may not hold it.
    if (size < kExtensibleRecordSize) return WavRoute::Classic;
    coding = ReadUint16Le(record + kSubformatOffset);
  }
  if (coding == kTagPcm && WidePcm(bits, channels)) return WavRoute::SndFile;
  if (coding == kTagFloat && FloatBits(bits)) return WavRoute::SndFile;
  return WavRoute::Classic;
}

WavRoute FindRoute(ByteSource& source) {
  const std::int64_t fileSize = source.Size();
  std::uint8_t riff[12];
  source.Seek(0);
  if (source.Read(riff, sizeof riff) != sizeof riff) return WavRoute::Classic;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return WavRoute::Classic;
  // Each step moves at least 9 bytes on, so the walk ends within the file.
  std::int64_t position = sizeof riff;
  while (position + 8 <= fileSize) {
    std::uint8_t header[8];
    source.Seek(position);
    if (source.Read(header, sizeof header) != sizeof header) return WavRoute::Classic;
    // As a signed value, a size of 0x80000000 or more turns negative and ends the walk below, just
    // as zero does.
    const auto size = static_cast<std::int32_t>(ReadUint32Le(header + 4));
    if (size <= 0) return WavRoute::Classic;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      std::uint8_t record[kExtensibleRecordSize] = {};
      // An 18-byte record is read as 18 bytes and a longer one is cut at 40; the rest of the array
      // stays zero.
      const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(size), sizeof record);
      if (wanted < kPlainRecordSize || source.Read(record, wanted) != wanted) return WavRoute::Classic;
      return RouteOfRecord(record, static_cast<std::size_t>(size));
    }
    // A 10-byte chunk at 12 puts the next header at 30.
    position += 8 + static_cast<std::int64_t>(size);
  }
  return WavRoute::Classic;
}

}  // namespace

WavRoute WavRouteOf(ByteSource& source) {
  const WavRoute route = FindRoute(source);
  source.Seek(0);
  return route;
}

std::unique_ptr<AudioReader> OpenWavReader(const std::filesystem::path& fileName, std::uint32_t bufferSize) {
  return OpenWavReader(std::make_unique<FileByteSource>(fileName), bufferSize);
}

std::unique_ptr<AudioReader> OpenWavReader(std::unique_ptr<ByteSource> source, std::uint32_t bufferSize) {
  // The route must be known before the move below, which leaves source empty.
  if (WavRouteOf(*source) == WavRoute::SndFile)
    return std::make_unique<SndfileReader>(std::move(source), bufferSize, SndfileKind::Wav);
  return std::make_unique<WavReader>(std::move(source), bufferSize);
}

}  // namespace kaz
