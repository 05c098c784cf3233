#pragma once
// The hit table: the verified hits of one matching pass, in the order found.
#include <array>
#include <cstddef>

#include "engine/found_item.h"

namespace kaz {

struct HitTable {
  static constexpr int kCapacity = 96;

  // Number of entries at the front of Items that the last pass recorded,
  // 0 … kCapacity. Their fingerprint references are released at the end of
  // the pass.
  int Count = 0;
  std::array<FoundItem, kCapacity> Items;

  bool Full() const { return Count >= kCapacity; }
  // Drops every fingerprint reference the entries hold; Count and the other
  // fields stay, so the pass's hits can still be inspected.
  void ReleaseReferences() {
    for (FoundItem& item : Items) item.SongServer.reset();
  }
  // Drops the references and empties the table.
  void Clear() {
    ReleaseReferences();
    Count = 0;
  }
};

}  // namespace kaz
