#pragma once
// What the recognition reads of the fingerprint memory: the slots and the
// global key index. The window thread changes both only while the engine is
// paused, and may replace the index object then, so the engine asks for it
// afresh in every round instead of keeping a reference across pauses.
namespace kaz {

class FingerprintSlots;
class KeyIndexTable;

class IFingerprintMemory {
 public:
  virtual ~IFingerprintMemory() = default;
  virtual const FingerprintSlots& SongList() const = 0;
  virtual const KeyIndexTable& KeyIndex() const = 0;
};

}  // namespace kaz
