#pragma once
// Decoding of the coded data of a fingerprint file with the code table stored
// in the file. Internal to the compressed file container (huffman_container.h).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kaz {

// A decoding tree built from a stored code table, with a lookup table over the
// first kLookupBits bits of a code so that short codes (nearly all of them)
// are decoded in one step; longer codes continue bit by bit in the tree. The
// output is exactly that of walking the tree one bit at a time.
//
// The table comes from a file and is not trusted: every way it can fail to be
// a set of prefix-free codes raises FileFormatError, as do data that lead to a
// code the table does not hold.
//
// Immutable after construction; Decode() may be called from several threads.
class HuffmanDecoder {
 public:
  static constexpr int kLookupBits = 11;
  // Larger tables are refused; the container allows at most 1492 bytes.
  static constexpr std::size_t kMaxTableBytes = 8191;

  // Builds the tree from `table`: entries of the byte value (1 byte), the code
  // length n (1 byte) and the n code bits most significant bit first in
  // ceil(n/8) bytes. Starting at an empty root, each entry's path is followed,
  // creating nodes as needed, and ends in a leaf for its value.
  // Throws FileFormatError when an entry runs past the end of the table, has code
  // length 0, repeats a byte value, ends on a node that already exists (its
  // code equals or is a prefix of an earlier code) or passes through an
  // earlier leaf (an earlier code is a prefix of it), or when the table is
  // longer than kMaxTableBytes.
  explicit HuffmanDecoder(std::span<const std::uint8_t> table);

  // Decodes the first `meaningfulBits` bits of `data`, most significant bit of
  // each byte first: from the root, bit 0 goes left and bit 1 right; each leaf
  // reached gives one output byte and decoding returns to the root. Bits after
  // the meaningful ones are never looked at; a code cut off by the end of the
  // meaningful bits ends the output without error.
  // Throws FileFormatError when a bit leads to a missing child, or when the output
  // would grow beyond `maxOutput` bytes. Memory is reserved by the bound that
  // the input justifies: every code has at least one bit.
  // Precondition: meaningfulBits <= 8 * data.size().
  std::vector<std::uint8_t> Decode(std::span<const std::uint8_t> data, std::uint64_t meaningfulBits,
                                   std::size_t maxOutput) const;

 private:
  struct Node {
    std::int32_t child[2] = {-1, -1};
    std::int16_t value = -1;  // the byte value for a leaf, -1 for an inner node
  };

  enum class Step : std::uint8_t {
    kLeaf,     // a code of `length` bits for byte value `payload`
    kMissing,  // bit number `length` (from 1) leads to a missing child
    kLong,     // the first kLookupBits bits lead to inner node `payload`
  };
  struct Lookup {
    std::uint16_t payload = 0;
    std::uint8_t length = 0;
    Step step = Step::kMissing;
  };

  // The whole codes (up to kMaxRun) that the kLookupBits bits starting at a
  // code boundary hold: taken in one step where all those bits are meaningful,
  // which is most of the data. count 0 when the first code does not fit.
  static constexpr int kMaxRun = 4;
  struct Run {
    std::uint8_t values[kMaxRun] = {};
    std::uint8_t count = 0;
    std::uint8_t length = 0;  // bits of the `count` codes together
  };

  void FillLookup(int node, int depth, std::uint32_t prefix);
  void FillRange(std::uint32_t prefix, int depth, Lookup entry);
  void FillRuns();

  std::vector<Node> nodes_;
  std::vector<Lookup> lookup_;
  std::vector<Run> runs_;
};

}  // namespace kaz
