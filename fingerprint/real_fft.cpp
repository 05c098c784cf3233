#include "fingerprint/real_fft.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>

namespace kaz {

namespace {

int BitsOfLength(int length) {
  if (length < 1 || length > (1 << RealFft::kMaxBits) || (length & (length - 1)) != 0) {
    throw std::invalid_argument("Transform length must be a power of two");
  }
  return static_cast<int>(std::floor(std::log(static_cast<double>(length)) / std::log(2.0) + 0.5));
}

// Butterflies i = 1 ... q-1 of one block of a pass (q >= 4), with
//   v = B[i] co - B[q+i] si:  R[i] = A[i] + v,  R[m-i] = A[i] - v
//   v = B[i] si + B[q+i] co:  I[i] = v + A[q+i], I[m-i] = v - A[q+i]
// Each half-array gets its own pointer (a = A, aq = A + q, ...; the mirrored
// outputs go to rh = R + q and ih = I + q) so that the compiler can see the
// accesses do not overlap and vectorise the main loop, four butterflies at a
// time. Every value is computed with the same operations either way.
void Butterflies(const float* __restrict a, const float* __restrict aq,
                 const float* __restrict b, const float* __restrict bq,
                 float* __restrict r, float* __restrict rh,
                 float* __restrict im, float* __restrict ih,
                 const float* __restrict co, const float* __restrict si, std::size_t q) {
  // The first three, then the rest in whole groups of four (q is a power of
  // two); the same statements in both loops.
  for (std::size_t i = 1; i < 4; ++i) {
    float v = b[i] * co[i] - bq[i] * si[i];
    r[i] = a[i] + v;
    rh[q - i] = a[i] - v;
    v = b[i] * si[i] + bq[i] * co[i];
    im[i] = v + aq[i];
    ih[q - i] = v - aq[i];
  }
  for (std::size_t g = 4; g < q; g += 4) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t i = g + k;
      float v = b[i] * co[i] - bq[i] * si[i];
      r[i] = a[i] + v;
      rh[q - i] = a[i] - v;
      v = b[i] * si[i] + bq[i] * co[i];
      im[i] = v + aq[i];
      ih[q - i] = v - aq[i];
    }
  }
}

bool Overlap(const float* a, const float* b, std::size_t n) {
  const std::less<const float*> before;
  return before(a, b + n) && before(b, a + n);
}

}  // namespace

RealFft::RealFft(int length)
    : bit_reversal_(static_cast<std::uint8_t>(BitsOfLength(length))),
      trig_(static_cast<std::uint8_t>(bit_reversal_.Bits())),
      half_root_two_(static_cast<float>(std::sqrt(2.0) * 0.5)),
      length_(length),
      bits_(bit_reversal_.Bits()) {
  if (bits_ > 2) {
    work_.resize(static_cast<std::size_t>(length_));
  }
  // The sines of every level in ascending order, taken from the cosine table
  // (sin(i pi / 2^L) = cos((2^(L-1) - i) pi / 2^L)), so that the passes read
  // both tables forwards. Entry 0 of a level, sin 0, is never read.
  sine_.resize(trig_.Store().size());
  for (int level = 3; level < bits_; ++level) {
    const std::span<const float> table = trig_.LevelTable(level);
    const std::size_t offset = table.size() - 4;
    for (std::size_t i = 1; i < table.size(); ++i) {
      sine_[offset + i] = table[table.size() - i];
    }
  }
}

void RealFft::Transform(std::span<float> output, std::span<const float> input) {
  const auto n = static_cast<std::size_t>(length_);
  if (output.size() != n || input.size() != n) {
    throw std::invalid_argument("Transform: array size differs from the transform length");
  }
  Transform(output.data(), input.data());
}

void RealFft::Transform(float* output, const float* input) {
  if (output == nullptr || input == nullptr) {
    throw std::invalid_argument("Transform: missing array");
  }
  if (Overlap(output, input, static_cast<std::size_t>(length_))) {
    throw std::invalid_argument("Transform: input and output overlap");
  }
  switch (bits_) {
    case 0:
      output[0] = input[0];
      return;
    case 1:
      output[0] = input[0] + input[1];
      output[1] = input[0] - input[1];
      return;
    case 2: {
      output[1] = input[0] - input[2];
      output[3] = input[1] - input[3];
      const float s0 = input[0] + input[2];
      const float s2 = input[1] + input[3];
      output[0] = s0 + s2;
      output[2] = s0 - s2;
      return;
    }
    default:
      TransformLarge(output, input);
  }
}

void RealFft::TransformLarge(float* output, const float* input) {
  const std::size_t n = static_cast<std::size_t>(length_);
  // The passes alternate between the output array and the work buffer; the
  // first destination is chosen so that the last pass lands in the output.
  float* dst = (bits_ % 2 != 0) ? work_.data() : output;
  float* src = (bits_ % 2 != 0) ? output : work_.data();

  // Passes 1 and 2 (blocks of 4), reading the input in bit-reversed order.
  {
    const std::int32_t* rev = bit_reversal_.Table().data();
    float* __restrict d = dst;
    for (std::size_t c = 0; c < n; c += 4) {
      const float x0 = input[rev[c]];
      const float x1 = input[rev[c + 1]];
      const float x2 = input[rev[c + 2]];
      const float x3 = input[rev[c + 3]];
      d[c + 1] = x0 - x1;
      d[c + 3] = x2 - x3;
      const float s0 = x0 + x1;
      const float s2 = x2 + x3;
      d[c] = s0 + s2;
      d[c + 2] = s0 - s2;
    }
  }

  // Pass 3 (blocks of 8): its only twiddle factor is sqrt(2)/2.
  {
    const float h = half_root_two_;
    const float* __restrict d = dst;
    float* __restrict s = src;
    for (std::size_t c = 0; c < n; c += 8) {
      s[c] = d[c] + d[c + 4];
      s[c + 4] = d[c] - d[c + 4];
      s[c + 2] = d[c + 2];
      s[c + 6] = d[c + 6];
      float v = (d[c + 5] - d[c + 7]) * h;
      s[c + 1] = d[c + 1] + v;
      s[c + 3] = d[c + 1] - v;
      v = (d[c + 5] + d[c + 7]) * h;
      s[c + 5] = v + d[c + 3];
      s[c + 7] = v - d[c + 3];
    }
  }

  // Passes on blocks of 16 ... n: each combines two half-blocks of size m,
  // their real parts in the first half (indices 0 ... q) and their sine parts
  // in the second half (q+1 ... m-1, stored mirrored).
  for (int level = 3; level < bits_; ++level) {
    const std::size_t m = std::size_t{1} << level;
    const std::size_t q = m / 2;
    const float* cosine = trig_.LevelTable(level).data();
    const float* sine = sine_.data() + (q - 4);
    for (std::size_t c = 0; c < n; c += 2 * m) {
      const float* a = src + c;
      const float* b = src + c + m;
      float* r = dst + c;
      float* im = dst + c + m;
      r[0] = a[0] + b[0];
      im[0] = a[0] - b[0];
      r[q] = a[q];
      im[q] = b[q];
      Butterflies(a, a + q, b, b + q, r, r + q, im, im + q, cosine, sine, q);
    }
    std::swap(dst, src);
  }
}

}  // namespace kaz
