#pragma once
// Test doubles and builders shared by the verification and recognition step
// tests: a fingerprint memory with its key index, a channel without a sound
// source, a fingerprint with broken key blocks, and recorders for the engine
// actions. The engine stand-in comes from channel_fakes.h.
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/counting_engine_pause.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "engine/audio_channel.h"
#include "engine/channel_fakes.h"
#include "engine/engine_actions.h"
#include "engine/fingerprint_memory.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_slots.h"
#include "store/key_index_table.h"
#include "store/store_errors.h"

namespace kaz::test {

// Uniform random keys, never 0 (0 is silence and is never indexed).
inline std::vector<std::uint32_t> RandomKeys(std::mt19937& random, int count) {
  std::vector<std::uint32_t> keys(static_cast<std::size_t>(count));
  for (auto& key : keys) {
    do {
      key = static_cast<std::uint32_t>(random());
    } while (key == 0);
  }
  return keys;
}

inline std::shared_ptr<FingerprintData> MakeFingerprint(const std::string& name, std::span<const std::uint32_t> keys,
                                                    std::uint8_t flags = 0) {
  auto fingerprint = std::make_shared<FingerprintData>();
  fingerprint->SetName(name);
  fingerprint->SetFlags(flags);
  fingerprint->AddKeys(keys);
  return fingerprint;
}

// The fingerprint memory and key index of a test, filled the way loading
// fills them: each fingerprint in a slot of its kind, its keys in the index.
class TestMemory : public IFingerprintMemory {
 public:
  TestMemory() : songs_(activity, clock, clips, pause) {}

  const FingerprintSlots& SongList() const override { return songs_; }
  const KeyIndexTable& KeyIndex() const override { return index_; }
  FingerprintSlots& Songs() { return songs_; }
  KeyIndexTable& Index() { return index_; }

  // Stores the fingerprint in a new slot (odd for flags 2) and indexes its
  // keys; sort afterwards unless `sort` is set. Returns the slot.
  int Add(const std::shared_ptr<IFingerprint>& fingerprint, bool sort = true) {
    const int slot = songs_.NewEntry(fingerprint->Flags() == kUnnamedFlags);
    songs_.StoreFingerprint(slot, fingerprint);
    fingerprint->AddToIndex(index_, slot, 0);
    if (sort) index_.Sort();
    return slot;
  }

  FakeActivitySink activity;
  FakeClock clock;
  FakeClipView clips;
  CountingEnginePause pause;

 private:
  FingerprintSlots songs_;
  KeyIndexTable index_;
};

// Error rate in percent of `errors` differing bits of 256 keys.
inline float RateOf(int errors) { return static_cast<float>(errors * 100.0 / 8192.0); }

// A fingerprint whose range functions fail when the comparison moves on to
// the next block, as inconsistent key blocks do.
class BrokenBlocksFingerprint : public FingerprintData {
 public:
  void NextRange(BlockCursor&) const override { throw StoreError("Block starting-value invalid."); }
};

// A channel whose audio the test writes itself.
class TestChannel : public AudioChannel {
 public:
  TestChannel(IChannelEngine& engine, IActivitySink& activity, const IClock& clock)
      : AudioChannel(0, 0, "Line in", ChannelServices{engine, activity, clock, [] { return false; }}) {}
  void StopSource() override {}
  void StartSource() override {}
  // The tests lay out rings by hand.
  using AudioChannel::MutableSamples;
  using AudioChannel::SetReadSlot;
  using AudioChannel::SetSlotTime;
};

struct PostedAction {
  int action = 0;
  std::intptr_t value = 0;
  std::string first;
  std::string second;
  std::shared_ptr<IFingerprint> fingerprint;
};

class RecordingActions : public IEngineActions {
 public:
  void PostAction(int action, std::intptr_t value) override { posted.push_back({action, value, {}, {}, {}}); }
  void PostActionText(int action, const std::string& text) override { posted.push_back({action, 0, text, {}, {}}); }
  void PostActionTextPair(int action, const std::string& first, const std::string& second) override {
    posted.push_back({action, 0, first, second, {}});
  }
  void PostActionFingerprint(int action, std::shared_ptr<IFingerprint> fingerprint) override {
    posted.push_back({action, 0, {}, {}, std::move(fingerprint)});
  }

  // One line per action: "2:text", "3:title|text", "4", "8:<fingerprint name>".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const PostedAction& a : posted) {
      std::string line = std::to_string(a.action);
      if (a.fingerprint) {
        line += ":" + a.fingerprint->Name();
      } else if (!a.first.empty() || !a.second.empty()) {
        line += ":" + a.first;
        if (a.action == kActionShowBalloon || a.action == kActionAnnounce) line += "|" + a.second;
      }
      lines.push_back(line);
    }
    return lines;
  }
  int Count(int action) const {
    int n = 0;
    for (const PostedAction& a : posted) n += a.action == action ? 1 : 0;
    return n;
  }

  std::vector<PostedAction> posted;
};

}  // namespace kaz::test
