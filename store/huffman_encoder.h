#pragma once
// Static Huffman coding of one block of bytes, as stored in fingerprint files.
// Internal to the compressed file container (huffman_container.h); kept in its
// own class so the tree rules and the bit packing can be read on their own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kaz {

// The code of a block: built once from the block's byte counts, then used to
// write the code table and the coded data.
//
// The tree is built deterministically so that the same block always gives the
// same file bytes: repeatedly the two unmerged nodes with the smallest counts
// are joined, the first taken becomes the left child (bit 0); ties go to the
// lower node number; leaves are numbered by byte value (0 ... 255) and the joined
// nodes 256, 257, ... in order of creation.
//
// A block with a single distinct byte value gets the one-bit code "0" for it.
//
// Value type, no shared state: each compression makes its own encoder, so
// several threads may compress at once.
class HuffmanEncoder {
 public:
  // Longest possible code: 256 leaves give a tree at most 255 levels deep.
  static constexpr int kMaxCodeLength = 255;

  // Counts the bytes of `block` and builds the code.
  // Precondition: `block` is not empty.
  explicit HuffmanEncoder(std::span<const std::uint8_t> block);

  // The code table: for each byte value that occurs, in ascending order, the
  // value (1 byte), the code length n (1 byte) and the n code bits packed
  // most significant bit first into ceil(n/8) bytes, zero-filled on the right.
  std::vector<std::uint8_t> Table() const;

  // Number of bits that Encode() writes for the block given to the constructor.
  std::uint64_t CodedBits() const { return codedBits_; }

  // Writes the code of every byte of `block`, in order, most significant bit
  // first, into `out`; a last partial byte is filled with zero bits on the
  // right. Precondition: `block` is the block given to the constructor and
  // `out` holds exactly ceil(CodedBits() / 8) bytes.
  void Encode(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) const;

 private:
  // Code bits, first bit in the most significant bit of words[0].
  struct Code {
    std::array<std::uint64_t, 4> words{};
    int length = 0;
  };

  void BuildCodes(const std::array<std::uint64_t, 256>& counts);

  std::array<Code, 256> codes_{};
  std::uint64_t codedBits_ = 0;
};

}  // namespace kaz
