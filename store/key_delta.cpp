/*
 * Both passes run forward in place, carrying the last plain key along.
 */
#include "store/key_delta.h"

namespace kaz {

std::uint32_t DeltaEncodeKeys(std::span<std::uint32_t> keys, std::uint32_t previous) {
  for (std::uint32_t& key : keys) {
    // Saved before the overwrite, because the next key is XORed with it.
    const std::uint32_t plain = key;
    key = previous ^ plain;
    previous = plain;
  }
  return previous;
}

std::uint32_t DeltaDecodeKeys(std::span<std::uint32_t> words, std::uint32_t previous) {
  for (std::uint32_t& word : words) {
    word ^= previous;
    // Already plain here: from 0, words 5, 2 decode to 5, 7.
    previous = word;
  }
  return previous;
}

}  // namespace kaz
