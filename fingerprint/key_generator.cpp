#include "fingerprint/key_generator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace kaz {

KeyGenerator::KeyGenerator() {
  for (std::size_t e = 0; e < kBandEdgesHz.size(); ++e) {
    edges_[e] = static_cast<std::int16_t>(
        std::lround(static_cast<double>(kBandEdgesHz[e]) / 11025.0 * kFrameLength));
  }
  if (edges_.back() != kBinCount) {
    throw std::logic_error("Band table does not end at the last computed bin");
  }
}

void KeyGenerator::LoadState(const KeyGeneratorState& state) {
  if (state.current_row > 1) {
    throw std::invalid_argument("Key generator state: row must be 0 or 1");
  }
  state_ = state;
}

std::uint32_t KeyGenerator::ComputeKey(std::span<const std::int16_t> ring, int start) {
  if (ring.size() > static_cast<std::size_t>(INT_MAX)) {
    throw std::invalid_argument("Key generator: sample ring too long");
  }
  return ComputeKey(ring.data(), start, static_cast<int>(ring.size()));
}

std::uint32_t KeyGenerator::ComputeKey(const std::int16_t* samples, int start, int length) {
  if (samples == nullptr) {
    throw std::invalid_argument("Key generator: no samples");
  }
  if (length < kFrameLength || start < 0 || start > length) {
    throw std::invalid_argument("Key generator: frame outside the sample ring");
  }

  // Gather the frame: the part up to the end of the ring, then its start.
  const auto ring_length = static_cast<std::size_t>(length);
  const std::size_t first = static_cast<std::size_t>(start) % ring_length;
  const std::size_t head = std::min<std::size_t>(kFrameLength, ring_length - first);
  const auto to_float = [](std::int16_t s) { return static_cast<float>(s); };
  const auto input = spectrum_.Input();
  std::transform(samples + first, samples + first + head, input.begin(), to_float);
  std::transform(samples, samples + (kFrameLength - head), input.begin() + head, to_float);

  spectrum_.ComputeSpectrum(magnitudes_);

  // Band energies into the current row. The divisor is the band width
  // hi - lo, one less than the number of magnitudes summed, and the
  // magnitudes are those of the bins one below the edge numbers: stored
  // fingerprints depend on both.
  const int r = state_.current_row;
  const int p = 1 - r;
  auto& now = state_.energies[static_cast<std::size_t>(r)];
  const auto& before = state_.energies[static_cast<std::size_t>(p)];
  for (std::size_t m = 0; m < static_cast<std::size_t>(kBandCount); ++m) {
    const int lo = edges_[m];
    const int hi = edges_[m + 1];
    float sum = 0.0f;
    for (int bin = lo - 1; bin <= hi - 1; ++bin) {
      sum += magnitudes_[static_cast<std::size_t>(bin)];
    }
    now[m] = sum / static_cast<float>(hi - lo) / 32768.0f;
  }

  // Band pair m (bands m and m+1) ends up in bit m-1: each step shifts the
  // key right and sets the top bit.
  std::uint32_t key = 0;
  for (std::size_t m = 0; m < static_cast<std::size_t>(kKeyBits); ++m) {
    energy_sum_ = energy_sum_ + now[m];
    const float d = (now[m] - now[m + 1]) - (before[m] - before[m + 1]);
    differences_[m].value = d;
    key = (key >> 1) | (d > 0.0f ? 0x80000000u : 0u);
  }

  last_key_ = key;
  state_.current_row = static_cast<std::uint8_t>(p);
  return key;
}

}  // namespace kaz
