#include "audio/byte_source.h"

#include "audio/audio_errors.h"

namespace kaz {

void TByteSource::ReadExact(void* dest, std::size_t count) {
  if (Read(dest, count) != count) throw EStreamRead();
}

}  // namespace kaz
