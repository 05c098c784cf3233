#include "store/huffman_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "store/store_errors.h"

namespace kaz {

namespace {

// Records of delta-coded keys decode to about 3.5 times their coded size.
constexpr std::uint64_t kFirstOutputPerCodedByte = 4;

std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

}  // namespace

HuffmanDecoder::HuffmanDecoder(std::span<const std::uint8_t> table) {
  if (table.size() > kMaxTableBytes) throw FileFormatError();
  nodes_.emplace_back();  // the root
  bool seen[256] = {};
  std::size_t i = 0;
  while (i < table.size()) {
    if (table.size() - i < 2) throw FileFormatError();
    const std::uint8_t value = table[i];
    const int length = table[i + 1];
    i += 2;
    if (length == 0 || seen[value]) throw FileFormatError();
    seen[value] = true;
    const std::size_t codeBytes = (static_cast<std::size_t>(length) + 7) / 8;
    if (table.size() - i < codeBytes) throw FileFormatError();

    std::int32_t node = 0;
    for (int b = 0; b < length; ++b) {
      const int bit = (table[i + static_cast<std::size_t>(b / 8)] >> (7 - b % 8)) & 1;
      const std::int32_t child = nodes_[static_cast<std::size_t>(node)].child[bit];
      if (b == length - 1) {
        // Ending on an existing node: the same code as an earlier leaf, or a
        // prefix of an earlier code.
        if (child >= 0) throw FileFormatError();
        const auto leaf = static_cast<std::int32_t>(nodes_.size());
        nodes_.emplace_back().value = value;
        nodes_[static_cast<std::size_t>(node)].child[bit] = leaf;
      } else if (child < 0) {
        const auto inner = static_cast<std::int32_t>(nodes_.size());
        nodes_.emplace_back();
        nodes_[static_cast<std::size_t>(node)].child[bit] = inner;
        node = inner;
      } else {
        // Passing through an earlier leaf: an earlier code is a prefix of this one.
        if (nodes_[static_cast<std::size_t>(child)].value >= 0) throw FileFormatError();
        node = child;
      }
    }
    i += codeBytes;
  }

  lookup_.resize(std::size_t{1} << kLookupBits);
  FillLookup(0, 0, 0);
  FillRuns();
}

void HuffmanDecoder::FillRuns() {
  constexpr std::uint32_t kMask = (std::uint32_t{1} << kLookupBits) - 1;
  runs_.resize(lookup_.size());
  for (std::uint32_t index = 0; index < runs_.size(); ++index) {
    Run& run = runs_[index];
    int used = 0;
    while (run.count < kMaxRun) {
      // Past the used bits the index is filled with zeros; a code that fits
      // in the rest depends only on real bits.
      const Lookup& e = lookup_[(index << used) & kMask];
      if (e.step != Step::kLeaf || used + e.length > kLookupBits) break;
      run.values[run.count++] = static_cast<std::uint8_t>(e.payload);
      used += e.length;
    }
    run.length = static_cast<std::uint8_t>(used);
  }
}

void HuffmanDecoder::FillRange(std::uint32_t prefix, int depth, Lookup entry) {
  const int free = kLookupBits - depth;
  const auto first = lookup_.begin() + (static_cast<std::ptrdiff_t>(prefix) << free);
  std::fill(first, first + (std::ptrdiff_t{1} << free), entry);
}

void HuffmanDecoder::FillLookup(int node, int depth, std::uint32_t prefix) {
  const Node& n = nodes_[static_cast<std::size_t>(node)];
  if (n.value >= 0) {
    FillRange(prefix, depth,
              Lookup{static_cast<std::uint16_t>(n.value), static_cast<std::uint8_t>(depth), Step::kLeaf});
    return;
  }
  if (depth == kLookupBits) {
    lookup_[prefix] = Lookup{static_cast<std::uint16_t>(node), static_cast<std::uint8_t>(depth), Step::kLong};
    return;
  }
  for (int bit = 0; bit < 2; ++bit) {
    const std::uint32_t next = (prefix << 1) | static_cast<std::uint32_t>(bit);
    if (n.child[bit] < 0) {
      FillRange(next, depth + 1, Lookup{0, static_cast<std::uint8_t>(depth + 1), Step::kMissing});
    } else {
      FillLookup(n.child[bit], depth + 1, next);
    }
  }
}

std::vector<std::uint8_t> HuffmanDecoder::Decode(std::span<const std::uint8_t> data, std::uint64_t meaningfulBits,
                                                 std::size_t maxOutput) const {
  const std::uint8_t* const src = data.data();
  const std::size_t size = data.size();
  if (meaningfulBits > std::uint64_t{size} * 8) throw std::invalid_argument("HuffmanDecoder::Decode: too many bits");
  const std::uint64_t total = meaningfulBits;

  // Every code has at least one bit, so the output has at most `total`
  // bytes: the buffer never grows past that. It starts at a few times the
  // coded size (typical for these files), so that it rarely has to grow or
  // to shrink at the end.
  const std::uint64_t limit = std::min<std::uint64_t>(total, maxOutput);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(
      std::min<std::uint64_t>(limit, std::max<std::uint64_t>(kFirstOutputPerCodedByte * size, 4096))));
  std::size_t n = 0;  // bytes written
  std::uint8_t* dst = out.data();
  std::size_t room = out.size();  // free bytes left after dst
  auto grow = [&] {
    if (out.size() >= limit) throw FileFormatError();  // only reachable through maxOutput
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, std::uint64_t{out.size()} * 2)));
    dst = out.data() + n;
    room = out.size() - n;
  };
  auto put = [&](std::uint8_t value) {
    if (room == 0) [[unlikely]]
      grow();
    *dst++ = value;
    --room;
    ++n;
  };

  // Bit reader: the next unread bits sit at the top of `buf`; `have` of them
  // are loaded from `src` (below them only zeros or the same data bits again).
  std::uint64_t buf = 0;
  unsigned have = 0;
  std::size_t next = 0;
  std::uint64_t pos = 0;  // bits consumed
  auto refill = [&] {
    if (next + 8 <= size) {
      // Loads whole bytes up to 56..63 bits; the partly taken last byte is
      // loaded again next time, its bits landing on the same places.
      buf |= LoadBigEndian64(src + next) >> have;
      next += (63 - have) >> 3;
      have |= 56;
    } else {
      while (have <= 56 && next < size) {
        buf |= std::uint64_t{src[next++]} << (56 - have);
        have += 8;
      }
    }
  };
  auto restartAt = [&](std::uint64_t bit) {
    next = static_cast<std::size_t>(bit >> 3);
    buf = 0;
    have = 0;
    refill();
    const unsigned skip = static_cast<unsigned>(bit & 7);
    buf <<= skip;
    have -= skip;
  };

  // Bits beyond `total` (padding of the last byte, or zeros past the data)
  // may index the lookup, but a step is only taken when all the bits it
  // decides on are meaningful; otherwise the output ends as the bit-by-bit
  // walk would: a code cut off at the end, or a missing child past the end.
  while (pos < total) {
    refill();
    // Runs of whole codes while all kLookupBits bits are meaningful; four of
    // them use at most 44 of the 56 bits a refill provides (or, at the end of
    // the data, of the meaningful bits that are all loaded).
    bool ran = false;
    for (int step = 0; step < 4 && total - pos >= static_cast<std::uint64_t>(kLookupBits) && room >= kMaxRun; ++step) {
      const Run& r = runs_[static_cast<std::size_t>(buf >> (64 - kLookupBits))];
      if (r.count == 0) break;
      std::memcpy(dst, r.values, kMaxRun);
      dst += r.count;
      room -= r.count;
      n += r.count;
      buf <<= r.length;
      have -= r.length;
      pos += r.length;
      ran = true;
    }
    if (ran) continue;

    // One code at a time: near the end of the data or of the output buffer,
    // and for codes longer than the lookup.
    const Lookup e = lookup_[static_cast<std::size_t>(buf >> (64 - kLookupBits))];
    const std::uint64_t remaining = total - pos;
    if (e.step == Step::kLeaf) [[likely]] {
      if (e.length > remaining) break;
      put(static_cast<std::uint8_t>(e.payload));
      buf <<= e.length;
      have -= e.length;
      pos += e.length;
      continue;
    }
    if (e.step == Step::kMissing) {
      if (e.length <= remaining) throw FileFormatError();
      break;
    }
    // A code longer than the lookup: walk on bit by bit.
    if (remaining <= static_cast<std::uint64_t>(kLookupBits)) break;
    std::uint64_t p = pos + kLookupBits;
    std::int32_t node = e.payload;
    bool cutOff = false;
    do {
      if (p == total) {
        cutOff = true;
        break;
      }
      const int bit = (src[p >> 3] >> (7 - (p & 7))) & 1;
      ++p;
      node = nodes_[static_cast<std::size_t>(node)].child[bit];
      if (node < 0) throw FileFormatError();
    } while (nodes_[static_cast<std::size_t>(node)].value < 0);
    if (cutOff) break;
    put(static_cast<std::uint8_t>(nodes_[static_cast<std::size_t>(node)].value));
    pos = p;
    if (pos < total) restartAt(pos);
  }

  out.resize(n);
  // Memory is kept as long as the block: give back a large unused part.
  if (out.capacity() - n > n / 4) out.shrink_to_fit();
  return out;
}

}  // namespace kaz
