#pragma once
// Which audio reader a file name calls for, decided by its extension.
#include <optional>
#include <string>
#include <string_view>

namespace kaz {

enum class AudioFileKind { Wav, Mp3, Flac, Ogg, Opus };

// What the program tells the user when a name is none of the kinds above.
inline constexpr const char* kOnlySupportedAudioFiles =
    "Only .mp3, .wav, .flac, .ogg and .opus files are supported for fingerprint extraction";

// The text after the last dot of the file-name part of `name` (folders are
// ignored), dot included and upper-cased in ASCII: ".MP3" for "a/b.c/Song.mp3",
// "" for "a.b/Song" and for a name without a dot. A name that is only an
// extension (".wav") has that extension.
std::string UpperCaseExtension(std::string_view name);

// The file-name part of `name` without its extension (see UpperCaseExtension):
// "Song" for "/music/Song.mp3".
std::string FileNameWithoutExtension(std::string_view name);

// The file-name part of `name`: the text after the last "/".
std::string_view FileNamePart(std::string_view name);

// Wav for ".WAV", Mp3 for ".MP3", Flac for ".FLAC", Ogg for ".OGG", Opus
// for ".OPUS" (any case), nullopt otherwise.
std::optional<AudioFileKind> AudioFileKindOf(std::string_view name);

// The kind's lower-case name as the messages use it: "wav", "mp3", "flac",
// "ogg", "opus" (so "wav file", "Error accessing flac file ...").
const char* AudioFileKindName(AudioFileKind kind);

}  // namespace kaz
