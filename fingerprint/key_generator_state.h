#pragma once

#include <array>
#include <cstdint>

namespace kaz {

// The part of the sub-fingerprint generator's state that carries from one
// frame to the next: the band energies of the last two frames and which row
// receives the next frame. A caller that feeds several streams through one
// generator keeps one of these per stream and loads it before that stream's
// frames (see KeyGenerator::SaveState / LoadState).
struct KeyGeneratorState {
  static constexpr int kBandCount = 33;

  // energies[row][m - 1] is the energy of band m (1 ... 33).
  std::array<std::array<float, kBandCount>, 2> energies{};
  // 0 or 1: the row that the next frame is written to; the other row holds
  // the previous frame.
  std::uint8_t current_row = 0;

  friend bool operator==(const KeyGeneratorState&, const KeyGeneratorState&) = default;
};

}  // namespace kaz
