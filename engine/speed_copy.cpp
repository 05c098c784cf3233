#include "engine/speed_copy.h"

#include <cmath>
#include <cstddef>
#include <random>

#include "engine/weak_bits.h"

namespace kaz {

namespace {

constexpr int kHop = KeyGenerator::kHop;
constexpr int kFrame = KeyGenerator::kFrameLength;
constexpr int kRingMask = SpeedCopy::kKeyRingSize - 1;
// Room for one frame, a hop of slack and a block of up to 4096 channel
// samples at the highest speed, so that the buffer never grows in use.
constexpr std::size_t kBufferRoom = 3 * 4096;

}  // namespace

SpeedCopy::SpeedCopy(double speed, std::uint32_t seed) : resampler_(speed) {
  framed_.reserve(kBufferRoom);
  std::mt19937 random(seed);
  for (auto& key : keyRing_) key = static_cast<std::uint32_t>(random());
}

int SpeedCopy::AddBlock(std::span<const std::int16_t> block, KeyGenerator& generator) {
  channelSamples_ += static_cast<std::int64_t>(block.size());
  resampler_.Process(block, framed_);

  generator.LoadState(generatorState_);
  std::size_t start = 0;
  int added = 0;
  while (framed_.size() - start >= static_cast<std::size_t>(kFrame)) {
    const std::uint32_t key = generator.ComputeKey(framed_.data() + start, 0, kFrame);
    const auto at = static_cast<std::size_t>(keyWrite_);
    keyRing_[at] = key;
    weakBits_[at] = MakeWeakBitDescriptor(generator.BitDifferences());
    keyWrite_ = (keyWrite_ + 1) & kRingMask;
    ++keysMade_;
    ++added;
    start += kHop;
  }
  generatorState_ = generator.SaveState();
  framed_.erase(framed_.begin(), framed_.begin() + static_cast<std::ptrdiff_t>(start));
  return added;
}

std::int32_t SpeedCopy::ChannelOffset(int back) const {
  // Key number n covers corrected samples 128 n … 128 n + 4095; corrected
  // sample m was channel sample m / speed (the resampler keeps the two time
  // bases aligned at their start and only holds output back).
  const std::int64_t number = keysMade_ - back;
  const double frameEnd = static_cast<double>(kHop * number + kFrame) / Speed();
  const double behind = static_cast<double>(channelSamples_) - frameEnd;
  return static_cast<std::int32_t>(-1 - std::lround(behind / kHop));
}

}  // namespace kaz
