/*
 * The descriptor is made once, while the generator still holds the key's differences, and expanded
 * into XOR masks only at lookup, so a ring stores one word per key instead of 64 masks.
 */
#include "engine/weak_bits.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace kaz {

std::uint32_t MakeWeakBitDescriptor(std::span<KeyGenerator::BitDifference, KeyGenerator::kKeyBits> records) {
  // Numbered before the selection below, whose swaps separate a record's position from its key
  // bit.
  for (std::size_t r = 0; r < records.size(); ++r) {
    records[r].bit = static_cast<std::uint8_t>(r + 1);
  }
  std::uint32_t descriptor = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(kWeakBitCount); ++p) {
    std::size_t smallest = p;
    float smallestAbs = std::fabs(records[p].value);
    for (std::size_t q = p + 1; q < records.size(); ++q) {
      const float a = std::fabs(records[q].value);
      if (a < smallestAbs) {
        smallest = q;
        smallestAbs = a;
      }
    }
    std::swap(records[p], records[smallest]);
    // The record's number is one-based, the field zero-based: records 4 and 10 as the two weakest
    // give 3 | 9 << 5 = 291 in the low ten bits.
    descriptor |= static_cast<std::uint32_t>(records[p].bit - 1) << (kWeakBitFieldWidth * p);
  }
  return descriptor;
}

std::array<std::uint32_t, kWeakBitVariants> WeakBitMasks(std::uint32_t descriptor) {
  std::array<std::uint32_t, kWeakBitCount> bits{};
  for (int j = 0; j < kWeakBitCount; ++j) {
    bits[static_cast<std::size_t>(j)] = 1U << WeakBit(descriptor, j);
  }
  std::array<std::uint32_t, kWeakBitVariants> masks{};
  for (std::size_t m = 0; m < masks.size(); ++m) {
    std::uint32_t mask = 0;
    for (std::size_t j = 0; j < bits.size(); ++j) {
      if ((m >> j) & 1U) mask ^= bits[j];
    }
    masks[m] = mask;
  }
  return masks;
}

}  // namespace kaz
