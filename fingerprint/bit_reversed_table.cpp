#include "fingerprint/bit_reversed_table.h"

#include <stdexcept>

namespace kaz {

BitReversedTable::BitReversedTable(std::uint8_t bits) : bits_(bits) {
  if (bits > kMaxBits) {
    throw std::invalid_argument("Bit-reversal table: too many bits");
  }
  const std::int32_t count = std::int32_t{1} << bits;
  table_.resize(static_cast<std::size_t>(count));
  table_[0] = 0;
  // Each entry is the previous one incremented by one, where the carry runs
  // from the top bit downwards instead of from the bottom bit upwards.
  std::int32_t c = 0;
  for (std::int32_t i = 1; i < count; ++i) {
    std::int32_t d = count / 2;
    c ^= d;
    // Terminates: c reverses i - 1 < count - 1, so some bit below the
    // carry is still clear.
    while ((d & c) == 0) {
      d /= 2;
      c ^= d;
    }
    table_[static_cast<std::size_t>(i)] = c;
  }
}

}  // namespace kaz
