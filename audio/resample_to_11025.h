#pragma once
// The second step of the route to 11025 Hz for sources whose rate is a whole
// multiple of 8000 Hz: they are first converted to 16000 Hz, then
// interpolated down to 11025 Hz here.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kaz {

// Converts one block of 16000 Hz samples to 11025 Hz in place by linear
// interpolation and returns the number m = trunc(n * 11025 / 16000) of
// samples now at the front of the block. Every block starts again at phase
// 0 and nothing carries over to the next block, so the result depends on how
// the signal was cut into blocks.
// Output sample i is round-half-to-even((1 - f) * s[k] + f * s[k + 1]) where
// x = i * 16000 / 11025 rounded to single precision, k = trunc(x) and f the
// fractional part of x in single precision. Since k >= i, writing output i
// never destroys an input sample that a later output needs.
std::size_t ResampleTo11025(std::span<std::int16_t> samples);

}  // namespace kaz
