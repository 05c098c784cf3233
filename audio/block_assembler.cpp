/*
 * Append fills the block and queues the surplus, which Begin moves to the front of the next block.
 */
#include "audio/block_assembler.h"

#include <algorithm>
#include <cstring>

namespace kaz {

BlockAssembler::BlockAssembler(std::uint32_t blockSize, std::size_t carryReserve) : block_(blockSize) {
  carry_.reserve(carryReserve);
}

void BlockAssembler::Begin() {
  const std::size_t n = std::min(Carried(), block_.size());
  if (n > 0) std::memcpy(block_.data(), carry_.data() + carryHead_, n);
  filled_ = n;
  carryHead_ += n;
  // Storage is reset only when fully drained; until then the head advances, so no bytes are
  // shifted.
  if (carryHead_ == carry_.size()) {
    carry_.clear();
    carryHead_ = 0;
  }
}

void BlockAssembler::Append(std::span<const std::int16_t> samples) {
  for (const std::int16_t s : samples) {
    const auto u = static_cast<std::uint16_t>(s);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)};
    for (const std::uint8_t b : bytes) {
      // Chosen per byte: an odd block size splits a sample across two blocks.
      if (filled_ < block_.size())
        block_[filled_++] = b;
      else
        carry_.push_back(b);
    }
  }
}

}  // namespace kaz
