#include "store/huffman_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <queue>
#include <stdexcept>
#include <utility>

namespace kaz {

namespace {

// Sets the code bit at position `index` (0 = most significant bit of words[0]).
void SetBit(std::array<std::uint64_t, 4>& words, int index) {
  words[static_cast<std::size_t>(index / 64)] |= std::uint64_t{1} << (63 - index % 64);
}

// `count` (1 ... 32) bits of a code starting at bit `first`, right-aligned.
std::uint32_t CodeBits(const std::array<std::uint64_t, 4>& words, int first, int count) {
  const auto word = static_cast<std::size_t>(first / 64);
  const int shift = first % 64;
  std::uint64_t high = words[word] << shift;
  if (shift != 0 && word + 1 < words.size()) high |= words[word + 1] >> (64 - shift);
  return static_cast<std::uint32_t>(high >> (64 - count));
}

void StoreBigEndian64(std::uint8_t* p, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  std::memcpy(p, &value, sizeof value);
}

}  // namespace

HuffmanEncoder::HuffmanEncoder(std::span<const std::uint8_t> block) {
  if (block.empty()) throw std::invalid_argument("HuffmanEncoder needs a non-empty block");
  // Four tables side by side: runs of one byte value (zeros in records) do
  // not wait on the same counter.
  std::array<std::array<std::uint64_t, 256>, 4> partial{};
  const std::uint8_t* p = block.data();
  const std::size_t quads = block.size() / 4;
  for (std::size_t i = 0; i < quads; ++i, p += 4) {
    ++partial[0][p[0]];
    ++partial[1][p[1]];
    ++partial[2][p[2]];
    ++partial[3][p[3]];
  }
  for (std::size_t i = quads * 4; i < block.size(); ++i) ++partial[0][block[i]];
  std::array<std::uint64_t, 256> counts{};
  for (std::size_t v = 0; v < 256; ++v) counts[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
  BuildCodes(counts);
  for (int v = 0; v < 256; ++v) {
    codedBits_ +=
        counts[static_cast<std::size_t>(v)] * static_cast<std::uint64_t>(codes_[static_cast<std::size_t>(v)].length);
  }
}

void HuffmanEncoder::BuildCodes(const std::array<std::uint64_t, 256>& counts) {
  struct Node {
    int left = -1;
    int right = -1;
  };
  // Nodes 0 ... 255 are the leaves; joined nodes follow in order of creation.
  std::vector<Node> nodes(256);
  nodes.reserve(511);

  // Taking the smallest (count, node number) pair is the same as scanning the
  // unmerged nodes in number order and keeping a candidate unless a later node
  // has a strictly smaller count: equal counts go to the lower number, so a
  // new node loses ties against every leaf and every older node.
  using Entry = std::pair<std::uint64_t, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  for (int v = 0; v < 256; ++v) {
    if (counts[static_cast<std::size_t>(v)] > 0) open.emplace(counts[static_cast<std::size_t>(v)], v);
  }

  if (open.size() == 1) {
    // No tree to walk: the only value gets the one-bit code "0".
    codes_[static_cast<std::size_t>(open.top().second)].length = 1;
    return;
  }

  while (open.size() >= 2) {
    const Entry q = open.top();
    open.pop();
    const Entry r = open.top();
    open.pop();
    const int joined = static_cast<int>(nodes.size());
    nodes.push_back(Node{q.second, r.second});
    open.emplace(q.first + r.first, joined);
  }

  // Walk from the root: left is bit 0, right is bit 1.
  struct Pending {
    int node;
    Code prefix;
  };
  std::vector<Pending> stack;
  stack.push_back(Pending{open.top().second, Code{}});
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    const Node& n = nodes[static_cast<std::size_t>(p.node)];
    if (p.node < 256) {
      codes_[static_cast<std::size_t>(p.node)] = p.prefix;
      continue;
    }
    Code right = p.prefix;
    SetBit(right.words, right.length);
    ++right.length;
    Code left = p.prefix;
    ++left.length;
    stack.push_back(Pending{n.right, right});
    stack.push_back(Pending{n.left, left});
  }
}

std::vector<std::uint8_t> HuffmanEncoder::Table() const {
  std::vector<std::uint8_t> table;
  for (int v = 0; v < 256; ++v) {
    const Code& code = codes_[static_cast<std::size_t>(v)];
    if (code.length == 0) continue;
    table.push_back(static_cast<std::uint8_t>(v));
    table.push_back(static_cast<std::uint8_t>(code.length));
    for (int bit = 0; bit < code.length; bit += 8) {
      const auto word = code.words[static_cast<std::size_t>(bit / 64)];
      // Bits past the code's length are zero in `words`, which gives the
      // zero fill of the last byte.
      table.push_back(static_cast<std::uint8_t>(word >> (56 - bit % 64)));
    }
  }
  return table;
}

void HuffmanEncoder::Encode(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) const {
  if (out.size() != (codedBits_ + 7) / 8) throw std::invalid_argument("HuffmanEncoder::Encode: wrong output size");

  // Codes of up to 32 bits (every code of any block that fits in memory in
  // practice) go through the accumulator in one step; longer ones in pieces.
  struct Short {
    std::uint32_t bits;
    std::uint32_t length;  // 0 marks a code longer than 32 bits
  };
  std::array<Short, 256> shortCodes{};
  for (std::size_t v = 0; v < 256; ++v) {
    const Code& code = codes_[v];
    if (code.length >= 1 && code.length <= 32) {
      shortCodes[v] = Short{CodeBits(code.words, 0, code.length), static_cast<std::uint32_t>(code.length)};
    }
  }

  // The `pending` (0 ... 7 between codes) low bits of `acc` are not yet
  // written. A code is shifted in below them and the whole bytes go out with
  // one 8-byte store where the output has room for it; the bytes beyond are
  // written again, completed, by the next stores. No branch on the bit count,
  // which would be hard to predict.
  std::uint64_t acc = 0;
  unsigned pending = 0;
  std::uint8_t* const dst = out.data();
  std::size_t o = 0;
  const std::size_t end = out.size();
  auto put = [&](std::uint32_t bits, unsigned length) {  // length 1 ... 32
    acc = (acc << length) | bits;
    pending += length;
    const std::uint64_t aligned = acc << (64 - pending);
    const std::size_t whole = pending >> 3;
    if (end - o >= 8) [[likely]] {
      StoreBigEndian64(dst + o, aligned);
    } else {
      if (whole > end - o) throw std::invalid_argument("HuffmanEncoder::Encode: block differs from the counted one");
      for (std::size_t k = 0; k < whole; ++k) dst[o + k] = static_cast<std::uint8_t>(aligned >> (56 - 8 * k));
    }
    o += whole;
    pending &= 7;
  };

  for (const std::uint8_t b : block) {
    const Short s = shortCodes[b];
    if (s.length != 0) [[likely]] {
      put(s.bits, s.length);
      continue;
    }
    const Code& code = codes_[b];
    if (code.length == 0) throw std::invalid_argument("HuffmanEncoder::Encode: block differs from the counted one");
    for (int first = 0; first < code.length; first += 32) {
      const int count = std::min(32, code.length - first);
      put(CodeBits(code.words, first, count), static_cast<unsigned>(count));
    }
  }
  if (pending > 0) {
    if (o >= end) throw std::invalid_argument("HuffmanEncoder::Encode: block differs from the counted one");
    dst[o++] = static_cast<std::uint8_t>(acc << (8 - pending));
  }
  if (o != end) throw std::invalid_argument("HuffmanEncoder::Encode: block differs from the counted one");
}

}  // namespace kaz
