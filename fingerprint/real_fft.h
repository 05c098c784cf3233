#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "fingerprint/bit_reversed_table.h"
#include "fingerprint/trig_table.h"

namespace kaz {

// Forward discrete Fourier transform of real single-precision input whose
// length n is a power of two: a radix-2 decimation-in-time FFT that works on
// arrays of reals only.
//
// Output layout, for X(k) = sum over t of x(t) * exp(-2*pi*i*k*t/n):
//   output[k]       = Re X(k)  for k = 0 ... n/2
//   output[n/2 + k] = -Im X(k) = sum of x(t) * sin(2*pi*k*t/n)  for k = 1 ... n/2-1
// (n = 1: output[0] = input[0].)
//
// The arithmetic is fixed operation by operation in single precision, so the
// result is the same to the bit on every machine built without contraction
// or fast-math; stored fingerprints depend on that.
//
// Thread rules: tables are fixed at construction, but Transform uses a work
// buffer owned by the object, so one object must not run two transforms at
// once. Copies are independent.
class RealFft {
 public:
  // Largest supported length is 2^kMaxBits.
  static constexpr int kMaxBits = BitReversedTable::kMaxBits;

  // Throws std::invalid_argument unless length is a power of two
  // between 1 and 2^kMaxBits.
  explicit RealFft(int length);

  int Length() const noexcept { return length_; }
  int Bits() const noexcept { return bits_; }

  // Size of the work buffer: n for n >= 8, none for lengths 1, 2 and 4.
  std::size_t WorkBufferSize() const noexcept { return work_.size(); }

  // Computes the spectrum of input[0 .. n-1] into output[0 .. n-1].
  // Preconditions: both arrays hold n values and do not overlap (throws
  // std::invalid_argument when they do). Allocates nothing.
  void Transform(float* output, const float* input);

  // As above; throws std::invalid_argument unless both spans hold exactly n
  // values and do not overlap.
  void Transform(std::span<float> output, std::span<const float> input);

 private:
  void TransformLarge(float* output, const float* input);

  BitReversedTable bit_reversal_;
  TrigTable trig_;
  float half_root_two_;
  int length_;
  int bits_;
  std::vector<float> work_;
  // Level by level as in the cosine store: entry i of level L is
  // sin(i pi / 2^L), the same single as cosine entry 2^(L-1) - i.
  std::vector<float> sine_;
};

}  // namespace kaz
