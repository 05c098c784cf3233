#pragma once
// Exceptions raised by the audio file readers. Their messages are the
// program's own English texts; the workflow that created the reader catches
// them and reports the message.
#include <stdexcept>
#include <string>
#include <system_error>

namespace kaz {

// A WAV file that the reader refuses: "Error in wav file.", "Error opening
// stream." or "Invalid parameters passed to acmStreamOpen".
class OpenWavError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An MP3 file that the reader refuses or cannot decode: "Error in mp3
// format.", "Error in mp3 file.", "Error reading mp3.", "Error opening
// stream.", "Could not find any ACM MP3 Codecs.", "No appropriate ACM Codec
// found to convert this MP3." or "Invalid parameters passed to acmStreamOpen".
class OpenMp3Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A FLAC, Ogg Vorbis or Opus file that the reader refuses or cannot decode:
// "Error in flac file.", "Error in ogg file." or "Error in opus file.", by
// the kind of file the name promised. (WAV files that this reader takes
// over from WavReader keep OpenWavError and its texts.)
class OpenAudioFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened for reading. The message names the file and
// the system's reason: Cannot open file "<path>". <reason>
class FileOpenError : public std::runtime_error {
 public:
  FileOpenError(const std::string& path, std::error_code code)
      : std::runtime_error("Cannot open file \"" + path + "\". " + code.message()), code_(code) {}
  std::error_code code() const noexcept { return code_; }

 private:
  std::error_code code_;
};

// A read or seek could not deliver what was asked of it: the file ended
// early or the system reported an error. Message "Stream read error".
class StreamReadError : public std::runtime_error {
 public:
  StreamReadError() : std::runtime_error("Stream read error") {}
};

// A failure of the sample-format conversion behind the readers. Each reader
// turns it into its own exception with the message that belongs to the
// reason, so this never reaches the readers' callers.
class ConversionError : public std::runtime_error {
 public:
  enum class FailureKind {
    InvalidParameters,  // rates or layout the converter cannot be set up for
    CannotOpen,         // the converter refused to start for another reason
    ConvertFailed,      // converting one block failed
  };
  ConversionError(FailureKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  FailureKind kind() const noexcept { return kind_; }

 private:
  FailureKind kind_;
};

}  // namespace kaz
