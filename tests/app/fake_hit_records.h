#pragma once
// Hit records that remember which fingerprints they were told to forget.
#include <functional>
#include <vector>

#include "store/hit_records.h"

namespace kaz::test {

class FakeHitRecords : public IHitRecords {
 public:
  void ClearHitsOf(const IFingerprint& fingerprint) override {
    cleared.push_back(&fingerprint);
    if (onClear) onClear();
  }
  void ClearAllHits() override {
    ++clearAllCount;
    if (onClear) onClear();
  }

  // Called on every clear, e.g. to check that the engine is paused then.
  std::function<void()> onClear;
  std::vector<const IFingerprint*> cleared;  // ClearHitsOf arguments, in order
  int clearAllCount = 0;
};

}  // namespace kaz::test
