#pragma once
// Packing of a key index value: one 32-bit word holding a fingerprint number
// and the position of a key within that fingerprint.
//
// Layouts, chosen by bit 0 (= bit 0 of the fingerprint number):
//   even F (named):   bits 0..14 = F & 7FFF hex, bits 15..31 = P (P < 2^17 kept)
//   odd F (unnamed):  bits 0..9  = F & 3FF hex,  bits 10..31 = P (P < 2^22 kept)
// The position is shifted on 32 bits, so its bits beyond the field are lost:
// position 131072 of a named fingerprint packs as position 0.
#include <cstdint>

namespace kaz {

inline constexpr std::uint32_t kNamedNumberMask = 0x7FFF;
inline constexpr int kNamedPositionShift = 15;
inline constexpr std::uint32_t kUnnamedNumberMask = 0x3FF;
inline constexpr int kUnnamedPositionShift = 10;

// Works in unsigned arithmetic throughout, so any int arguments give a
// defined (truncated) result.
constexpr std::uint32_t PackIndexValue(int fingerprintNumber, int position) {
  const auto f = static_cast<std::uint32_t>(fingerprintNumber);
  const auto p = static_cast<std::uint32_t>(position);
  if ((f & 1U) != 0) {
    return (f & kUnnamedNumberMask) | (p << kUnnamedPositionShift);
  }
  return (f & kNamedNumberMask) | (p << kNamedPositionShift);
}

constexpr int UnpackFingerprint(std::uint32_t value) {
  return static_cast<int>((value & 1U) != 0 ? value & kUnnamedNumberMask : value & kNamedNumberMask);
}

constexpr int UnpackPosition(std::uint32_t value) {
  return static_cast<int>((value & 1U) != 0 ? value >> kUnnamedPositionShift : value >> kNamedPositionShift);
}

}  // namespace kaz
