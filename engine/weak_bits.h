#pragma once
// Weak-bit descriptors: for each live key, the numbers of its six least
// reliable bits, so that a lookup can try the key with those bits flipped.
//
// Descriptor layout (unsigned 32-bit):
//   bits  0 …  4  w0, the least reliable bit number (0 … 31)
//   bits  5 …  9  w1
//   bits 10 … 14  w2
//   bits 15 … 19  w3
//   bits 20 … 24  w4
//   bits 25 … 29  w5
//   bits 30 … 31  zero
#include <array>
#include <cstdint>
#include <span>

#include "fingerprint/key_generator.h"

namespace kaz {

inline constexpr int kWeakBitCount = 6;
inline constexpr int kWeakBitFieldWidth = 5;
// All subsets of the weak bits.
inline constexpr int kWeakBitVariants = 1 << kWeakBitCount;

// Builds the descriptor of the key whose bit differences the generator just
// left in `records` (record r − 1 holds the difference that decided key bit
// r − 1). The records are rearranged in place: their bit bytes are set to
// 1 … 32 first, then the six records with the smallest absolute difference
// are moved to the front, smallest first. A record only displaces the
// smallest found so far when its absolute difference is strictly smaller,
// so among equal values the lower bit number wins.
std::uint32_t MakeWeakBitDescriptor(std::span<KeyGenerator::BitDifference, KeyGenerator::kKeyBits> records);

// Bit number wj (j = 0 … 5) of a descriptor.
constexpr int WeakBit(std::uint32_t descriptor, int j) {
  return static_cast<int>((descriptor >> (kWeakBitFieldWidth * j)) & 31U);
}

// The 64 XOR masks of the lookup attempts, in attempt order: mask m inverts
// bit wj for every j whose bit j in m is set (plain binary counting: none,
// w0, w1, w0+w1, w2, …). A bit number that occurs twice (as in the all-zero
// descriptor of a freshly reset ring) is inverted twice, that is not at all.
std::array<std::uint32_t, kWeakBitVariants> WeakBitMasks(std::uint32_t descriptor);

}  // namespace kaz
