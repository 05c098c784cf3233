#pragma once
// The caller-owned buffer that a key index lookup fills.
#include <array>
#include <cstdint>

namespace kaz {

// Values of the pairs found for one key, at most kCapacity of them; only
// values[0 .. count-1] are meaningful. The values are left uninitialised on
// construction: the buffer is 64 KB and each lookup overwrites what it
// reports. The caller reads the values and may reset count to 0.
struct LookupResult {
  static constexpr int kCapacity = 16384;
  std::array<std::uint32_t, kCapacity> values;
  std::uint16_t count = 0;
};

}  // namespace kaz
