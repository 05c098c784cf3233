/*
 * Rounds the delivered byte count to seconds in integer arithmetic.
 */
#include "audio/audio_reader.h"

namespace kaz {

std::int64_t AudioReader::GetSeconds() const {
  const std::int64_t whole = totalDelivered_ / kOutputBytesPerSecond;
  const std::int64_t rest = totalDelivered_ % kOutputBytesPerSecond;
  if (2 * rest > kOutputBytesPerSecond) return whole + 1;
  if (2 * rest < kOutputBytesPerSecond) return whole;
  // 33075 bytes (1.5 s) give 2; 55125 (2.5 s) also give 2.
  return whole + (whole & 1);
}

}  // namespace kaz
