/*
 * Sorts file names into audio kinds by their text alone, without opening a file. FileNamePart
 * first takes off the folders, so a dot in a folder name never counts, and the extension functions
 * work on what remains. AudioFileKindOf compares the upper-cased extension with a fixed list.
 */
#include "create/audio_file_kind.h"

namespace kaz {

std::string_view FileNamePart(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string UpperCaseExtension(std::string_view name) {
  const std::string_view file = FileNamePart(name);
  const std::size_t dot = file.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(file.substr(dot));
  for (char& c : extension) {
    // Only ASCII letters change, whatever the locale; the bytes of longer UTF-8 characters stay as
    // they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return extension;
}

std::string FileNameWithoutExtension(std::string_view name) {
  const std::string_view file = FileNamePart(name);
  // Without a dot the position is npos and substr keeps the whole name; ".wav" has its dot at 0
  // and gives an empty string.
  return std::string(file.substr(0, file.find_last_of('.')));
}

std::optional<AudioFileKind> AudioFileKindOf(std::string_view name) {
  const std::string extension = UpperCaseExtension(name);
  if (extension == ".WAV") return AudioFileKind::Wav;
  if (extension == ".MP3") return AudioFileKind::Mp3;
  if (extension == ".FLAC") return AudioFileKind::Flac;
  if (extension == ".OGG") return AudioFileKind::Ogg;
  if (extension == ".OPUS") return AudioFileKind::Opus;
  return std::nullopt;
}

const char* AudioFileKindName(AudioFileKind kind) {
  switch (kind) {
    case AudioFileKind::Wav:
      return "wav";
    case AudioFileKind::Mp3:
      return "mp3";
    case AudioFileKind::Flac:
      return "flac";
    case AudioFileKind::Ogg:
      return "ogg";
    case AudioFileKind::Opus:
      return "opus";
  }
  return "wav";
}

}  // namespace kaz
