#pragma once
// ClipKeyIndex: from key to the places it occurs in a set of key sequences
// (the clips found, the ignored clips), and the alignment of a stretch of
// keys with one of the sequences.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace kaz {

class ClipKeyIndex {
 public:
  struct Place {
    int sequence;  // the caller's number of the sequence
    int position;  // of the key in it
  };
  struct Alignment {
    int sequence = -1;
    // Key i of the stretch lines up with key i + offset of the sequence.
    int offset = 0;
    int comparedKeys = 0;  // keys both have at that alignment
    int errorBits = 0;     // differing bits over them
  };

  // Indexes the non-zero keys of `keys` under `sequence`.
  void Add(int sequence, std::span<const std::uint32_t> keys);
  void Clear() { places_.clear(); }

  // Calls found(place) for every place of `key`.
  template <typename Found>
  void ForEachPlace(std::uint32_t key, Found found) const {
    auto [from, to] = places_.equal_range(key);
    for (auto it = from; it != to; ++it) found(it->second);
  }

  // The best alignment of `stretch` with one of the sequences, by votes of
  // equal keys, and its bit errors (sequences[s] must be the keys added as
  // sequence s). Alignment::sequence is -1 when no key is shared.
  Alignment BestAlignment(std::span<const std::uint32_t> stretch,
                          const std::unordered_map<int, std::span<const std::uint32_t>>& sequences) const;

 private:
  std::unordered_multimap<std::uint32_t, Place> places_;
};

}  // namespace kaz
