#pragma once
// A seekable source of bytes: the file behind an audio reader, or bytes held
// in memory (tests, fuzzing).
#include <cstddef>
#include <cstdint>

namespace kaz {

// Abstract seekable byte source with a fixed size.
// Thread rules: none; a source belongs to the one reader that owns it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Size in bytes, fixed when the source was opened.
  virtual std::int64_t Size() const = 0;
  // Offset of the next byte that Read delivers.
  virtual std::int64_t Position() const = 0;
  // Moves the position. Positions behind the end are allowed (a later read
  // then delivers nothing); a negative position raises StreamReadError.
  virtual void Seek(std::int64_t position) = 0;
  // Reads up to count bytes into dest and returns how many came; fewer than
  // count only at the end of the source. Raises StreamReadError when the
  // underlying system read fails.
  virtual std::size_t Read(void* dest, std::size_t count) = 0;

  // Reads exactly count bytes; raises StreamReadError when fewer are available.
  void ReadExact(void* dest, std::size_t count);

 protected:
  ByteSource() = default;
  ByteSource(const ByteSource&) = default;
  ByteSource& operator=(const ByteSource&) = default;
};

// Position / size, at most 1; 0 for an empty source. The readers' progress.
float ReadProgress(const ByteSource& source);

}  // namespace kaz
