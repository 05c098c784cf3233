#pragma once
// Clip names of audio files, and the file names of the fingerprints made
// from them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audio/mpeg_header.h"
#include "create/audio_file_kind.h"

namespace kaz {

// ID3 version 1 tag: the last kId3v1TagSize bytes of an MP3 file.
//   0    3   "TAG"
//   3    30  title, Windows-1252, zero-padded or blank-padded
//   33   30  artist, the same
//   63   ... album, year, comment, genre (not used)
inline constexpr std::size_t kId3v1TitleOffset = 3;
inline constexpr std::size_t kId3v1ArtistOffset = 33;
inline constexpr std::size_t kId3v1FieldSize = 30;

// `text` with each of the nine characters " * / : < > ? \ | replaced by "_";
// everything else, multi-byte UTF-8 included, stays. For the file name only:
// the name in a fingerprint's header keeps the characters.
std::string CleanFileName(std::string_view text);

// The clip name that an ID3v1 tag gives, "artist - title" in UTF-8, or
// nullopt when `tail` (the last 128 bytes of a file) does not start with
// "TAG". Each field ends at its first zero byte and is trimmed of leading and
// trailing blanks and control characters.
std::optional<std::string> Id3v1ClipName(std::span<const std::uint8_t, kId3v1TagSize> tail);

// The clip name of an MP3 file: from its ID3v1 tag, else the file name
// without folder and extension. Raises FileOpenError when the file cannot be
// opened and StreamReadError ("Stream read error") when it is shorter than the
// 128 bytes of a tag or cannot be read.
std::string Mp3ClipName(const std::filesystem::path& path);

// The clip name of a WAV file: the file name without folder and extension.
// Touches no file.
std::string WavClipName(const std::filesystem::path& path);

// The clip name of a FLAC, Ogg Vorbis or Opus file from its tags (read by
// libsndfile; UTF-8, each trimmed of leading and trailing blanks and control
// characters): "artist - title" when both are there, the title alone when
// there is no artist; otherwise, and for a file that libsndfile does not
// take (its reader reports that), the file name without folder and
// extension. Raises FileOpenError when the file cannot be opened and
// StreamReadError when the system cannot read it.
std::string TaggedClipName(const std::filesystem::path& path);

// The clip name of a file of the given kind: WavClipName, Mp3ClipName or
// TaggedClipName, raising what they raise.
std::string ClipNameOf(AudioFileKind kind, const std::filesystem::path& path);

}  // namespace kaz
