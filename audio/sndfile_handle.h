#pragma once
// An audio file opened by libsndfile for reading, its bytes coming from a
// byte source rather than from a path.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "audio/byte_source.h"

struct sf_private_tag;

namespace kaz {

// Owns the byte source and the libsndfile handle reading from it. The
// library reaches the source through virtual I/O callbacks; an exception
// that the source raises (StreamReadError on a failed system read) cannot pass
// through the library's C frames, so it is held and raised again once the
// library call returns.
// Thread rules: none; a handle belongs to the one reader that owns it.
class SndfileHandle {
 public:
  // Opens the source and lets libsndfile tell the format from its bytes.
  // Returns nullptr when the library does not recognise or accept them.
  // Raises what the source raised while the library read it.
  static std::unique_ptr<SndfileHandle> Open(std::unique_ptr<ByteSource> source);

  ~SndfileHandle();
  SndfileHandle(const SndfileHandle&) = delete;
  SndfileHandle& operator=(const SndfileHandle&) = delete;

  // The library's format word (major type | subtype), channels, sample
  // rate and number of frames as it reported them at open. Frames may be
  // unknown (a very large value) for streams that do not state it.
  int Format() const { return format_; }
  int Channels() const { return channels_; }
  int SampleRate() const { return sampleRate_; }
  std::int64_t Frames() const { return frames_; }

  // Reads up to `frames` interleaved frames as doubles normalised to
  // -1..1 (integer samples scaled by a power of two, so 16-bit values stay
  // exact) and returns how many came; fewer only at the end of the audio or
  // after a decoding error (see DecodeFailed). Precondition: dest has room
  // for frames * Channels() values. Raises what the source raised.
  std::size_t ReadFrames(double* dest, std::size_t frames);
  // True when the library reported an error since the file was opened.
  bool DecodeFailed() const;
  // Frames delivered by ReadFrames so far.
  std::int64_t FramesRead() const { return framesRead_; }

  // A text tag of the file (SF_STR_ARTIST, SF_STR_TITLE, ...), nullopt when
  // the file has none of that kind.
  std::optional<std::string> Tag(int kind) const;

  const ByteSource& Source() const { return *source_; }

 private:
  struct CloseFile {
    void operator()(sf_private_tag* file) const;
  };
  struct Callbacks;

  explicit SndfileHandle(std::unique_ptr<ByteSource> source);
  void RaiseHeldError();

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<sf_private_tag, CloseFile> file_;
  // An exception raised by the source inside a callback, waiting to be
  // raised again outside the library.
  std::exception_ptr heldError_;
  int format_ = 0;
  int channels_ = 0;
  int sampleRate_ = 0;
  std::int64_t frames_ = 0;
  std::int64_t framesRead_ = 0;
};

}  // namespace kaz
