#pragma once
// FingerprintSlot: one slot of the fingerprint memory — the fingerprint, the file
// it was loaded from, its serial and its slot number.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/ifingerprint.h"

namespace kaz {

// Owned by FingerprintSlots, which creates an entry for a slot and keeps it there
// until the fingerprint leaves memory. The slot number is the fingerprint
// number packed into every key index value, so it never changes; the serial
// is unique within the run.
//
// Thread rule: the engine thread reads Fingerprint() while the engine runs;
// the window thread changes an entry only while the engine is paused.
class FingerprintSlot {
 public:
  static constexpr std::size_t kMaxPathLength = 255;

  FingerprintSlot(int slot, std::int64_t serial) : serial_(serial), slot_(slot) {}
  FingerprintSlot(const FingerprintSlot&) = delete;
  FingerprintSlot& operator=(const FingerprintSlot&) = delete;

  // The fingerprint file the entry came from, UTF-8; empty until set.
  const std::string& Path() const { return path_; }
  // Keeps at most kMaxPathLength characters (UTF-8 sequences are never cut
  // in half).
  void SetPath(std::string_view path);

  // Empty until set.
  const std::shared_ptr<IFingerprint>& Fingerprint() const { return fingerprint_; }
  void SetFingerprint(std::shared_ptr<IFingerprint> fingerprint) { fingerprint_ = std::move(fingerprint); }

  std::int64_t Serial() const { return serial_; }
  int Slot() const { return slot_; }
  // Odd slots hold unnamed fingerprints.
  bool Unnamed() const { return (slot_ & 1) != 0; }

 private:
  std::string path_;
  std::shared_ptr<IFingerprint> fingerprint_;
  std::int64_t serial_;
  int slot_;
};

}  // namespace kaz
