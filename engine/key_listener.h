#pragma once
// IKeyListener: hears the keys that each recognition step computes, with the
// audio they came from, for work that follows the input as a whole (finding
// clips that recur in it).
#include <cstdint>
#include <span>

#include "common/date_time.h"

namespace kaz {

// What one recognition step computed. The spans point into the channel and
// are valid only during the call.
struct StepKeys {
  int channel = 0;
  // The step's 32 keys, oldest first. Key i's frame starts 128 · (i + 1)
  // samples after the start of the block before `block`, and is
  // KeyGenerator::kFrameLength samples long.
  std::span<const std::uint32_t> keys;
  // The newest block of the step's audio (4096 samples of 11025 Hz); the
  // last key's frame covers it whole.
  std::span<const std::int16_t> block;
  // When `block` arrived.
  DateTime time = 0;
  // The channel's newest pass recognised a named fingerprint: these keys
  // belong to a clip the memory knows. Its key 0 lines up with the key
  // namedStartKeysAgo keys before the step's last key (which may lie before
  // this step), and it has namedKeys keys; -1 and 0 when the pass found none.
  bool named = false;
  int namedStartKeysAgo = -1;
  int namedKeys = 0;
};

class IKeyListener {
 public:
  virtual ~IKeyListener() = default;
  // Engine thread, engine lock held, after the step: must return quickly,
  // must not throw and must not wait for the window thread.
  virtual void KeysComputed(const StepKeys& step) = 0;
};

}  // namespace kaz
