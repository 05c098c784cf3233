#pragma once
// Delta coding of the keys of a fingerprint file: word 0 holds key 0, word i
// (i ≥ 1) holds key(i−1) XOR key(i). Consecutive keys share most of their
// bits, so the coded words are mostly zero bits and compress well.
#include <cstdint>
#include <span>

namespace kaz {

// Codes keys in place. `previous` is the plain key before keys[0] (0 for the
// first piece of a fingerprint); returns the plain value of the last key, to
// be passed on with the next piece, so a fingerprint can be coded block by block.
std::uint32_t DeltaEncodeKeys(std::span<std::uint32_t> keys, std::uint32_t previous = 0);

// Decodes in place; `previous` and the result as for DeltaEncodeKeys.
std::uint32_t DeltaDecodeKeys(std::span<std::uint32_t> words, std::uint32_t previous = 0);

}  // namespace kaz
