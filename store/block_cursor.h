#pragma once
// BlockCursor: walks a range of key positions of a fingerprint block by
// block. Keys are held in blocks of 8192; a cursor names one piece of the
// range at a time: keys first … last of block `block`.
//
// Use:
//   BlockCursor c = BlockCursor::First(from, to);
//   for (;;) { process keys c.first … c.last of block c.block;
//              if (c.lastRange) break; c.Next(); }
//
// Positions are key indexes, 0 ≤ from; a range with to < from is empty and
// yields one empty piece (last = first − 1), as 0 … −1 of an empty
// fingerprint does. The cursor only does arithmetic: whether the blocks
// exist is the fingerprint's business.
#include <cstdint>

#include "store/store_errors.h"

namespace kaz {

struct BlockCursor {
  static constexpr std::int32_t kBlockKeys = 8192;

  std::int32_t block = 0;         // block index
  std::int32_t first = 0;         // first key index within the block
  std::int32_t last = -1;         // last key index within the block (first − 1: empty)
  std::int32_t nextPosition = 0;  // where the following piece starts; `to` on the last piece
  std::int32_t endPosition = -1;  // `to` of the whole range
  bool lastRange = true;

  static BlockCursor First(std::int32_t from, std::int32_t to) {
    BlockCursor c;
    c.endPosition = to;
    c.Place(from);
    return c;
  }

  // Advances to the piece that starts at nextPosition. Throws StoreError with
  // "Block starting-value invalid." when that is not the start of a block and
  // "Wrong block length." when a piece that is not the last does not span a
  // whole block; neither happens to a cursor made by First and left alone.
  void Next() {
    Place(nextPosition);
    if (first != 0) {
      throw StoreError("Block starting-value invalid.");
    }
    if (!lastRange && last != first + kBlockKeys - 1) {
      throw StoreError("Wrong block length.");
    }
  }

 private:
  void Place(std::int32_t from) {
    block = from / kBlockKeys;
    first = from % kBlockKeys;
    if (endPosition < from) {
      // Also covers an empty range that starts on a block boundary beyond
      // block 0 (8192 … 8191), where comparing block numbers would never
      // reach a last piece.
      last = first - 1;
      nextPosition = endPosition;
      lastRange = true;
    } else if (endPosition / kBlockKeys == block) {
      last = endPosition % kBlockKeys;
      nextPosition = endPosition;
      lastRange = true;
    } else {
      last = kBlockKeys - 1;
      nextPosition = from - first + kBlockKeys;
      lastRange = false;
    }
  }
};

}  // namespace kaz
