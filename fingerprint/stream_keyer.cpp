#include "fingerprint/stream_keyer.h"

#include <algorithm>
#include <cstddef>

namespace kaz {

StreamKeyer::StreamKeyer(KeyGenerator& generator)
    : generator_(&generator), ring_(static_cast<std::size_t>(kRingBlocks) * kBlockLength) {
  generator_->ResetStream();
}

int StreamKeyer::AddBlock(std::span<const std::int16_t, kBlockLength> block,
                           std::vector<std::uint32_t>& keys) {
  const auto slot = static_cast<std::size_t>(blocks_ % kRingBlocks);
  std::copy(block.begin(), block.end(), ring_.begin() + static_cast<std::ptrdiff_t>(slot * kBlockLength));
  ++blocks_;
  if (blocks_ < kRingBlocks) {
    return 0;
  }
  // Frames start 128 ... 4096 samples after the start of the previous block;
  // the last one covers exactly the new block (and may start at the ring's
  // end, which the generator reads from index 0).
  const auto previous = static_cast<int>((slot + kRingBlocks - 1) % kRingBlocks);
  const int ring_length = static_cast<int>(ring_.size());
  for (int j = 1; j <= kKeysPerBlock; ++j) {
    const int start = previous * kBlockLength + j * KeyGenerator::kHop;
    keys.push_back(generator_->ComputeKey(ring_.data(), start, ring_length));
  }
  return kKeysPerBlock;
}

std::vector<std::uint32_t> StreamKeyer::KeysOf(KeyGenerator& generator,
                                                std::span<const std::int16_t> samples) {
  const std::uint64_t blocks = samples.size() / kBlockLength;
  std::vector<std::uint32_t> keys;
  keys.reserve(static_cast<std::size_t>(KeyCount(blocks)));
  StreamKeyer keyer(generator);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    keyer.AddBlock(samples.subspan(static_cast<std::size_t>(b) * kBlockLength).first<kBlockLength>(),
                   keys);
  }
  return keys;
}

}  // namespace kaz
