#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kaz {

// The cosine tables of the later butterfly passes of a 2^b-point transform.
//
// For every level L = 3 ... b-1 there is a table of 2^(L-1) singles, entry i
// being cos(i*pi/2^L); the tables lie back to back in one store, the table of
// level L starting at index 2^(L-1) - 4. For b <= 3 the store is empty. The
// sine a pass needs is read from the same table:
// sin(i*pi/2^L) = entry 2^(L-1) - i of level L.
//
// Immutable after construction; safe to read from any number of threads.
class TrigTable {
 public:
  static constexpr int kMaxBits = 24;

  // Builds the tables for `bits` bits (0 ... kMaxBits); values are computed
  // in double precision and stored as singles.
  // Throws std::invalid_argument for a larger bit count.
  explicit TrigTable(std::uint8_t bits);

  // The whole store: 2^(b-1) - 4 entries for b > 3, none otherwise.
  std::span<const float> Store() const noexcept { return store_; }

  // The 2^(L-1) entries of level L. Precondition 3 <= level <= b-1;
  // throws std::out_of_range otherwise.
  std::span<const float> LevelTable(int level) const;

 private:
  int bits_;
  std::vector<float> store_;
};

}  // namespace kaz
