#pragma once
// Cutting the converted audio of a reader into the equal output blocks that
// its caller asks for.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kaz {

// Owns the output block (blockSize bytes) and the carry: converted bytes
// that did not fit into the block being filled and open the next one. The
// carry is a queue without a fixed limit, so a conversion step that
// produces more than one block (a low source rate, a small block size, a
// decoder that releases several frames at once) loses nothing: the
// following blocks are then served from the carry alone.
// Thread rules: none; owned and driven by one reader.
class BlockAssembler {
 public:
  // Preconditions: blockSize > 0. carryReserve: bytes reserved for the
  // carry at once, normally the most that one conversion step produces.
  BlockAssembler(std::uint32_t blockSize, std::size_t carryReserve);

  // Starts a new block: up to blockSize carried bytes move to its front.
  void Begin();
  // Appends samples as 16-bit little-endian bytes; what does not fit into
  // the block goes to the carry. Precondition: !Full() (so the carry is
  // empty and the order of the bytes is kept).
  void Append(std::span<const std::int16_t> samples);

  bool Full() const { return filled_ == block_.size(); }
  std::uint32_t Filled() const { return static_cast<std::uint32_t>(filled_); }
  std::uint32_t BlockSize() const { return static_cast<std::uint32_t>(block_.size()); }
  // The block; the first Filled() bytes are valid.
  const std::uint8_t* Data() const { return block_.data(); }
  std::size_t Carried() const { return carry_.size() - carryHead_; }

 private:
  std::vector<std::uint8_t> block_;
  std::size_t filled_ = 0;
  std::vector<std::uint8_t> carry_;
  std::size_t carryHead_ = 0;  // bytes before it were already handed out
};

}  // namespace kaz
