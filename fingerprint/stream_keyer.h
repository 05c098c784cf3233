#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fingerprint/key_generator.h"

namespace kaz {

// Computes the keys of one audio stream (a file being fingerprinted) from
// 16-bit mono samples delivered in blocks of 4096.
//
// Framing: the samples go into a ring of 3 blocks; from the third block of
// the stream on, each new block yields 32 keys, of the frames starting 128,
// 256, ..., 4096 samples after the start of the block before it. The first
// frame thus starts at sample 4224, B complete blocks give 32 * (B - 2) keys,
// and a trailing partial block gives none.
//
// Ownership and thread rules: the keyer uses, but does not own, the
// generator, which must outlive it. Construction calls
// generator.ResetStream(), so the keys never depend on earlier audio; no
// other frames may run through the generator while the stream is being fed
// (or the caller saves and restores the generator's state around them).
// One thread at a time. The ring is allocated at construction; AddBlock
// allocates only by growing the caller's key vector.
class StreamKeyer {
 public:
  static constexpr int kBlockLength = 4096;
  static constexpr int kRingBlocks = 3;
  static constexpr int kKeysPerBlock = kBlockLength / KeyGenerator::kHop;
  // Sample index of the stream at which the first frame starts.
  static constexpr int kFirstFrameStart = kBlockLength + KeyGenerator::kHop;

  explicit StreamKeyer(KeyGenerator& generator);

  // Adds the next block of the stream and appends its keys (none for the
  // first two blocks, 32 after) to `keys`. Returns how many were appended.
  int AddBlock(std::span<const std::int16_t, kBlockLength> block, std::vector<std::uint32_t>& keys);

  // Complete blocks added so far.
  std::uint64_t BlockCount() const noexcept { return blocks_; }

  // Number of keys that `blocks` complete blocks give: 32 * (blocks - 2), or 0.
  static std::uint64_t KeyCount(std::uint64_t blocks) noexcept {
    return blocks < 2 ? 0 : kKeysPerBlock * (blocks - 2);
  }

  // The keys of a whole stream held in memory, fed block by block through a
  // new keyer (so the generator's stream is reset first).
  static std::vector<std::uint32_t> KeysOf(KeyGenerator& generator,
                                           std::span<const std::int16_t> samples);

 private:
  KeyGenerator* generator_;  // not owned
  std::vector<std::int16_t> ring_;
  std::uint64_t blocks_ = 0;
};

}  // namespace kaz
