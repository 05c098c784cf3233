/*
 * Serves reads from a byte vector the object owns, copying from the current position and moving it
 * on.
 */
#include "audio/memory_byte_source.h"

#include <algorithm>
#include <cstring>

#include "audio/audio_errors.h"

namespace kaz {

MemoryByteSource::MemoryByteSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

MemoryByteSource::MemoryByteSource(std::span<const std::uint8_t> bytes)
    : bytes_(bytes.begin(), bytes.end()) {}

void MemoryByteSource::Seek(std::int64_t position) {
  if (position < 0) throw StreamReadError();
  position_ = position;
}

std::size_t MemoryByteSource::Read(void* dest, std::size_t count) {
  const auto size = static_cast<std::int64_t>(bytes_.size());
  // Also catches a position sought behind the end, so the subtraction below stays positive.
  if (position_ >= size || count == 0) return 0;
  // With 10 bytes, position 8 and count 4, n is 2.
  const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - position_, static_cast<std::int64_t>(count)));
  std::memcpy(dest, bytes_.data() + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return n;
}

}  // namespace kaz
