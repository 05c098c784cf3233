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
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return extension;
}

std::string FileNameWithoutExtension(std::string_view name) {
  const std::string_view file = FileNamePart(name);
  return std::string(file.substr(0, file.find_last_of('.')));
}

std::optional<TAudioFileKind> AudioFileKindOf(std::string_view name) {
  const std::string extension = UpperCaseExtension(name);
  if (extension == ".WAV") return TAudioFileKind::Wav;
  if (extension == ".MP3") return TAudioFileKind::Mp3;
  if (extension == ".FLAC") return TAudioFileKind::Flac;
  if (extension == ".OGG") return TAudioFileKind::Ogg;
  if (extension == ".OPUS") return TAudioFileKind::Opus;
  return std::nullopt;
}

const char* AudioFileKindName(TAudioFileKind kind) {
  switch (kind) {
    case TAudioFileKind::Wav:
      return "wav";
    case TAudioFileKind::Mp3:
      return "mp3";
    case TAudioFileKind::Flac:
      return "flac";
    case TAudioFileKind::Ogg:
      return "ogg";
    case TAudioFileKind::Opus:
      return "opus";
  }
  return "wav";
}

}  // namespace kaz
