#pragma once
// Finding the first trustworthy MPEG audio frame header of a file, so that
// the MP3 reader can learn the stream's sample rate and channel mode before
// it sets up decoding.
#include <cstddef>
#include <cstdint>

#include "audio/byte_source.h"

namespace kaz {

// An ID3 version 1 tag takes the last 128 bytes of an MP3 file.
inline constexpr std::size_t kId3v1TagSize = 128;

// The first accepted frame header of a stream.
struct MpegHeaderInfo {
  std::int32_t Position = -1;  // byte offset of the header; -1: no header found
  int Version = 0;             // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5
  int Layer = 0;               // 1, 2 or 3
  bool Protected = false;      // the frame carries a CRC (protection bit 0)
  int Bitrate = 0;             // kbit/s
  int SampleRate = 0;          // Hz
  int Padding = 0;             // 0 or 1
  int ChannelMode = 0;         // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
};

// Length in bytes of the frame that the header describes (padding included).
// Precondition: the fields hold a valid decoded header (Bitrate and
// SampleRate above 0, Layer 1..3, Version 1..3).
std::int64_t MpegFrameLength(const MpegHeaderInfo& header);

// Scans the start of the stream for the first frame header that is followed
// by another frame sync exactly one frame length later. A leading ID3v2 tag
// is skipped; at most 6000 bytes from the start of the file (or the tag plus
// 3000 bytes) are scanned. Returns Position -1 when no header is accepted.
// Moves the source's position freely; the caller seeks back afterwards.
// Raises StreamReadError when a read cannot deliver, and for a source shorter
// than an ID3v1 tag (kId3v1TagSize bytes).
MpegHeaderInfo ParseMpegHeader(ByteSource& source);

}  // namespace kaz
