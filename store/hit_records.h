#pragma once
// The references to fingerprints that the channels keep in their hit
// records. A fingerprint that leaves memory must be dropped from them, so
// that no channel reports a clip that is no longer there.
namespace kaz {

class IFingerprint;

// Called by the fingerprint memory on the window thread while the engine is
// paused.
class IHitRecords {
 public:
  virtual ~IHitRecords() = default;
  // Drops every hit that refers to `fingerprint`.
  virtual void ClearHitsOf(const IFingerprint& fingerprint) = 0;
  // Drops every hit of every channel.
  virtual void ClearAllHits() = 0;
};

}  // namespace kaz
