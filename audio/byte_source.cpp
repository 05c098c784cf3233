/*
 * Adds exact reads and a progress fraction on top of the virtual operations of a source.
 */
#include "audio/byte_source.h"

#include <algorithm>

#include "audio/audio_errors.h"

namespace kaz {

void ByteSource::ReadExact(void* dest, std::size_t count) {
  if (Read(dest, count) != count) throw StreamReadError();
}

float ReadProgress(const ByteSource& source) {
  const std::int64_t size = source.Size();
  if (size <= 0) return 0.0f;
  // The cap covers positions sought behind the end.
  return static_cast<float>(std::min(1.0, static_cast<double>(source.Position()) / static_cast<double>(size)));
}

}  // namespace kaz
