#pragma once
// The common face of the audio file readers: a file turned into equal
// blocks of analysis audio (16-bit signed little-endian mono PCM at 11025
// samples per second, 22050 bytes per second).
#include <cstdint>

namespace kaz {

// Abstract reader. Calling order: construct (the derived class opens and
// checks the file); call FillBuffer repeatedly, after each call use
// GetBuffer for the data and GetProgress for a progress display; stop at the
// first result that differs from GetBufferSize; destroy.
// Thread rules: a reader has no locks; it belongs to the one thread that
// created it.
class AudioReader {
 public:
  static constexpr std::uint32_t kOutputRate = 11025;
  static constexpr std::uint32_t kOutputBytesPerSecond = 2 * kOutputRate;

  virtual ~AudioReader() = default;
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  // The output block. Owned by the reader, valid until it is destroyed; its
  // contents change with each FillBuffer.
  virtual const std::uint8_t* GetBuffer() const = 0;
  // The block size given at construction, in bytes.
  virtual std::uint32_t GetBufferSize() const = 0;
  // Seconds of audio delivered so far, counting the block just filled:
  // total delivered bytes / 22050, rounded half to even.
  virtual std::int64_t GetSeconds() const;
  // Fills the block from its start and returns the number of bytes placed
  // there: GetBufferSize() for a full block, less once the end of the file
  // is reached (the bytes before it are still valid), then 0 on every
  // further call. Raises the reader's own exceptions on failure.
  virtual std::uint32_t FillBuffer() = 0;
  // File position of the next source block divided by the file size, 0..1.
  virtual float GetProgress() const = 0;

 protected:
  AudioReader() = default;

  // Bytes handed out by all FillBuffer calls so far.
  std::int64_t totalDelivered_ = 0;
};

}  // namespace kaz
