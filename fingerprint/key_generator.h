#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fingerprint/key_generator_state.h"
#include "fingerprint/spectrum_analyzer.h"

namespace kaz {

// The sub-fingerprint generator: turns frames of 4096 samples (16-bit mono,
// 11025 samples per second) into 32-bit keys.
//
// Each frame's magnitude spectrum is summed into 33 bands between 299 and
// 2015 Hz. Bit m-1 of the key (m = 1 ... 32) is set when the energy
// difference of bands m and m+1 grew since the previous frame:
//   d(m) = (E(m) - E(m+1)) - (Eprev(m) - Eprev(m+1)) > 0.
// Keys stored in fingerprint files and keys computed live are compared bit by
// bit, so this arithmetic must never change.
//
// Thread rules: not thread-safe; one caller at a time (the program shares one
// object between the engine and extraction, which never run together).
// Nothing is allocated after construction. Copies are independent.
class KeyGenerator {
 public:
  static constexpr int kFrameLength = SpectrumAnalyzer::kFrameLength;
  static constexpr int kHop = 128;
  static constexpr int kBandCount = KeyGeneratorState::kBandCount;
  static constexpr int kKeyBits = 32;
  // Band edges in Hz; band m runs from edge m to edge m+1 (1-based), so
  // neighbouring bands share their edge bin.
  static constexpr std::array<int, kBandCount + 1> kBandEdgesHz{
      299,  329,  359,  390,  422,  454,  488,  522,  557,  594,  631,  670,
      710,  751,  794,  838,  884,  932,  981,  1032, 1086, 1141, 1199, 1259,
      1321, 1386, 1454, 1524, 1598, 1675, 1754, 1838, 1925, 2015};

  // One key bit's difference value d(m) of the last frame, and a byte that a
  // caller may use to note the bit number (the generator leaves it alone).
  struct BitDifference {
    float value = 0.0f;
    std::uint8_t bit = 0;
  };

  KeyGenerator();

  // Computes the key of the 4096 samples starting at samples[start] of a ring
  // of `length` samples, continuing from samples[0] past the end of the ring.
  // Preconditions (throws std::invalid_argument otherwise): samples is not
  // null, length >= 4096, 0 <= start <= length (start == length reads from
  // index 0). Updates BitDifferences, EnergySum, LastKey and the state.
  std::uint32_t ComputeKey(const std::int16_t* samples, int start, int length);
  // As above on the ring `ring` (its size is the ring length, at most INT_MAX).
  std::uint32_t ComputeKey(std::span<const std::int16_t> ring, int start);

  // d(m) of the last frame in bit m-1.
  const std::array<BitDifference, kKeyBits>& BitDifferences() const noexcept {
    return differences_;
  }
  std::array<BitDifference, kKeyBits>& BitDifferences() noexcept { return differences_; }

  // Running sum of the energies of bands 1 ... 32 of every frame since the
  // last reset; the caller reads and resets it.
  float EnergySum() const noexcept { return energy_sum_; }
  void ResetEnergySum() noexcept { energy_sum_ = 0.0f; }

  // A value the caller keeps here (a channel's signal level); unused by the
  // generator itself.
  int level() const noexcept { return level_; }
  void set_level(int level) noexcept { level_ = level; }

  std::uint32_t LastKey() const noexcept { return last_key_; }

  // The previous-frame state, to switch the generator between streams.
  KeyGeneratorState SaveState() const noexcept { return state_; }
  // Throws std::invalid_argument when state.current_row is not 0 or 1.
  void LoadState(const KeyGeneratorState& state);

  // Starts a new stream: clears both energy rows, so that the keys of a file
  // never depend on audio processed before it. EnergySum is left alone.
  void ResetStream() noexcept { state_ = KeyGeneratorState{}; }

  // Band edges as bin numbers: round(edge / 11025 * 4096). Band m sums the
  // magnitudes of bins edge[m]-1 ... edge[m+1]-1.
  const std::array<std::int16_t, kBandCount + 1>& BandEdges() const noexcept { return edges_; }

  // Magnitudes of bins 0 ... 748 of the last frame.
  std::span<const float> Magnitudes() const noexcept { return magnitudes_; }

  const SpectrumAnalyzer& Spectrum() const noexcept { return spectrum_; }

 private:
  // Bins 0 ... last edge - 1: all that the bands read.
  static constexpr int kBinCount = 749;

  int level_ = 0;
  std::array<BitDifference, kKeyBits> differences_{};
  KeyGeneratorState state_{};
  std::array<std::int16_t, kBandCount + 1> edges_{};
  float energy_sum_ = 0.0f;
  std::uint32_t last_key_ = 0;
  SpectrumAnalyzer spectrum_;
  std::array<float, kBinCount> magnitudes_{};
};

}  // namespace kaz
