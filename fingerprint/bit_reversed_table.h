#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kaz {

// The bit-reversal permutation of 2^b indices: entry i is i with its b low
// bits written in reverse order. The transform reads its input in this order
// so that the butterfly passes can work in place on contiguous blocks.
//
// Immutable after construction; safe to read from any number of threads.
class BitReversedTable {
 public:
  // Largest supported bit count; the table then holds 2^kMaxBits entries.
  static constexpr int kMaxBits = 24;

  // Builds the table for `bits` bits (0 ... kMaxBits).
  // Throws std::invalid_argument for a larger bit count.
  explicit BitReversedTable(std::uint8_t bits);

  int Bits() const noexcept { return bits_; }

  // All 2^b entries.
  std::span<const std::int32_t> Table() const noexcept { return table_; }

 private:
  int bits_;
  std::vector<std::int32_t> table_;
};

}  // namespace kaz
