/*
 * Supplies a fingerprint memory whose song list and key index are never filled here, so an engine
 * can be wired up and find no match.
 */
#pragma once
// An empty fingerprint memory for tests of the engine's wiring.
#include "app/counting_engine_pause.h"
#include "app/fake_clip_view.h"
#include "engine/fingerprint_memory.h"
#include "store/fingerprint_slots.h"
#include "store/key_index_table.h"

namespace kaz::test {

class EmptyMemory : public IFingerprintMemory {
 public:
  EmptyMemory(IActivitySink& activity, const IClock& clock) : songs_(activity, clock, clips_, pause_) {}
  const FingerprintSlots& SongList() const override { return songs_; }
  const KeyIndexTable& KeyIndex() const override { return index_; }

 private:
  // Comes before songs_, which takes this member and pause_ when it is built.
  FakeClipView clips_;
  CountingEnginePause pause_;
  FingerprintSlots songs_;
  KeyIndexTable index_;
};

}  // namespace kaz::test
