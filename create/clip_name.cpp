/*
 * Derives a clip's name from its audio file. ClipNameOf chooses the way by kind: wav files go by
 * their file name, mp3 files by the ID3v1 tag in their last bytes, and the rest by the tags that
 * libsndfile reads. The mp3 and libsndfile ways fall back to the file name without its extension
 * when they find no tag to use. CleanFileName is separate from this path and replaces characters
 * in a text it is given.
 */
#include "create/clip_name.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "audio/audio_errors.h"
#include "audio/file_byte_source.h"
#include "audio/sndfile_handle.h"
#include "store/name_codec.h"

namespace kaz {
namespace {

// Bytes of 0x80 and above do not count as blank, so trimming never cuts into a multi-byte UTF-8
// character.
bool IsBlankOrControl(std::uint8_t c) { return c <= 0x20 || c == 0x7F; }

std::string Trimmed(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(static_cast<std::uint8_t>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(static_cast<std::uint8_t>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// A tag of the file, trimmed; empty when missing.
std::string TrimmedTag(const SndfileHandle& file, int kind) {
  const std::optional<std::string> tag = file.Tag(kind);
  return tag ? Trimmed(*tag) : std::string();
}

// One text field of the tag: up to its first zero byte, trimmed, converted
// from the tag's Windows-1252 to UTF-8.
std::string TagField(std::span<const std::uint8_t, kId3v1TagSize> tail, std::size_t offset) {
  std::span<const std::uint8_t> field = tail.subspan(offset, kId3v1FieldSize);
  // Text that fills the whole field has no zero byte; find then returns the end and the full field
  // is kept.
  const auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
  field = field.first(static_cast<std::size_t>(zero - field.begin()));
  while (!field.empty() && IsBlankOrControl(field.front())) field = field.subspan(1);
  while (!field.empty() && IsBlankOrControl(field.back())) field = field.first(field.size() - 1);
  return Windows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
}

}  // namespace

// Each listed character becomes one underscore, so the length stays the same: "AC/DC: Live" gives
// "AC_DC_ Live". The list is pure ASCII, so no part of a longer UTF-8 character can match.
std::string CleanFileName(std::string_view text) {
  static constexpr std::string_view kNotInFileNames = "\"*/:<>?\\|";
  std::string clean(text);
  for (char& c : clean) {
    if (kNotInFileNames.find(c) != std::string_view::npos) c = '_';
  }
  return clean;
}

std::optional<std::string> Id3v1ClipName(std::span<const std::uint8_t, kId3v1TagSize> tail) {
  if (std::memcmp(tail.data(), "TAG", 3) != 0) return std::nullopt;
  // A tag that is present decides the name even when its fields are blank; the result is then just
  // the separator, not nullopt.
  return TagField(tail, kId3v1ArtistOffset) + " - " + TagField(tail, kId3v1TitleOffset);
}

std::string Mp3ClipName(const std::filesystem::path& path) {
  FileByteSource file(path);
  // A shorter file has no full tail to read, and the seek below would aim before its start.
  if (file.Size() < static_cast<std::int64_t>(kId3v1TagSize)) throw StreamReadError();
  std::array<std::uint8_t, kId3v1TagSize> tail{};
  file.Seek(file.Size() - static_cast<std::int64_t>(kId3v1TagSize));
  file.ReadExact(tail.data(), tail.size());
  if (std::optional<std::string> tagged = Id3v1ClipName(tail)) return *std::move(tagged);
  return FileNameWithoutExtension(path.string());
}

std::string WavClipName(const std::filesystem::path& path) { return FileNameWithoutExtension(path.string()); }

std::string TaggedClipName(const std::filesystem::path& path) {
  const std::unique_ptr<SndfileHandle> file = SndfileHandle::Open(std::make_unique<FileByteSource>(path));
  if (file) {
    const std::string title = TrimmedTag(*file, SF_STR_TITLE);
    const std::string artist = TrimmedTag(*file, SF_STR_ARTIST);
    // The title decides: without one, an artist alone is ignored and the file name is used. Title
    // "Song" with artist "Band" gives "Band - Song", and with no artist just "Song".
    if (!title.empty()) return artist.empty() ? title : artist + " - " + title;
  }
  return FileNameWithoutExtension(path.string());
}

std::string ClipNameOf(AudioFileKind kind, const std::filesystem::path& path) {
  switch (kind) {
    case AudioFileKind::Wav:
      return WavClipName(path);
    case AudioFileKind::Mp3:
      return Mp3ClipName(path);
    case AudioFileKind::Flac:
    case AudioFileKind::Ogg:
    case AudioFileKind::Opus:
      break;
  }
  return TaggedClipName(path);
}

}  // namespace kaz
