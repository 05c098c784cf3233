/*
 * Fills one flat store with quarter-turn cosines, one run per level from 3 up, and hands out each
 * run as a view that is valid only while the table lives.
 */
#include "fingerprint/trig_table.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace kaz {

namespace {

// Index of the first entry of the table of `level` in the store.
constexpr std::size_t LevelOffset(int level) {
  // Level 3 puts 4 entries at 0 and level 4 puts 8 at 4, so level 5 starts at 12; levels 1 and 2
  // would wrap below zero.
  return (std::size_t{1} << (level - 1)) - 4;
}

}  // namespace

TrigTable::TrigTable(std::uint8_t bits) : bits_(bits) {
  if (bits > kMaxBits) {
    throw std::invalid_argument("Cosine table: too many bits");
  }
  if (bits <= 3) {
    return;
  }
  // The start of the first level left out equals the total size, 12 for 5 bits.
  store_.resize(LevelOffset(bits));
  const double pi = 4.0 * std::atan(1.0);
  for (int level = 3; level < bits; ++level) {
    const double step = pi / static_cast<double>(std::int64_t{1} << level);
    const std::size_t offset = LevelOffset(level);
    const std::size_t count = std::size_t{1} << (level - 1);
    for (std::size_t i = 0; i < count; ++i) {
      store_[offset + i] = static_cast<float>(std::cos(static_cast<double>(i) * step));
    }
  }
}

std::span<const float> TrigTable::LevelTable(int level) const {
  // With 3 bits or fewer this rejects every level.
  if (level < 3 || level > bits_ - 1) {
    throw std::out_of_range("Cosine table: no table for this level");
  }
  return std::span<const float>(store_).subspan(LevelOffset(level),
                                                std::size_t{1} << (level - 1));
}

}  // namespace kaz
