#pragma once
// MatchVerifier: the match verifier. A key looked up in the key index names
// candidate places (fingerprint number, key position); most are chance hits
// of a single key. The verifier lines up the 256 channel keys that end at the
// looked-up key with the 256 fingerprint keys that end at the candidate
// position, counts the differing bits and accepts the candidate when at most
// 3195 of the 8192 bits differ (a bit error rate of at most 39 %). Accepted
// candidates are appended to the hit table.
//
// Thread rules: one object for the process, used only by the recognition step
// on the engine thread with the engine lock held. The fingerprint memory it
// reads changes only while the engine is paused.
#include <cstdint>
#include <memory>
#include <span>

#include "engine/hit_table.h"
#include "store/lookup_result.h"

namespace kaz {

class FingerprintSlots;

class MatchVerifier {
 public:
  static constexpr int kRingSize = 2048;
  static constexpr int kWindowKeys = 256;
  static constexpr int kKeyBits = 32;
  // Largest accepted number of differing bits of the 8192 compared.
  static constexpr int kThreshold = 3195;
  // Differing bits counted for each window key that lies before the start of
  // the fingerprint (half of a key's bits, as for unrelated keys).
  static constexpr int kMissingKeyErrors = 16;

  // Builds the candidate buffer. Throws std::bad_alloc.
  MatchVerifier();
  MatchVerifier(const MatchVerifier&) = delete;
  MatchVerifier& operator=(const MatchVerifier&) = delete;

  // Binds the verifier to a channel before a matching pass. Nothing is owned;
  // everything must stay valid for as long as Verify is called:
  //  - keys: the channel's key ring;
  //  - currentIndex: the caller's variable holding the ring index (0 … 2047)
  //    of the key that was looked up, read at every Verify;
  //  - currentOffset: the caller's variable holding that key's offset from the
  //    newest key (−1 … −96), copied into the hits;
  //  - songs: the fingerprint memory whose slots the candidates name;
  //  - hits: where accepted candidates go.
  // currentIndex and currentOffset must not be null.
  void Bind(std::span<const std::uint32_t, kRingSize> keys, const std::int32_t* currentIndex,
            const std::int32_t* currentOffset, const FingerprintSlots& songs, HitTable& hits);

  // Forgets the binding; Verify refuses to compare until the next Bind.
  void Unbind() noexcept {
    keys_ = nullptr;
    currentIndex_ = nullptr;
    currentOffset_ = nullptr;
    songs_ = nullptr;
    hits_ = nullptr;
  }

  // Unbinds the verifier on every way out of a matching pass, since the
  // binding points at the pass's loop variables.
  class UnbindOnExit {
   public:
    explicit UnbindOnExit(MatchVerifier& verifier) : verifier_(verifier) {}
    ~UnbindOnExit() { verifier_.Unbind(); }
    UnbindOnExit(const UnbindOnExit&) = delete;
    UnbindOnExit& operator=(const UnbindOnExit&) = delete;

   private:
    MatchVerifier& verifier_;
  };

  // Verifies every candidate of the list, in list order. Returns 1 when at
  // least one was accepted (also when the hit table was already full and the
  // hit could not be recorded), −1 when none was, and −1 for an empty list.
  // Candidates naming a free slot, a slot beyond the memory, a disabled
  // fingerprint or a position past the fingerprint's last key are skipped.
  // The list's count is 0 afterwards, also when an exception leaves (the
  // fingerprint's block functions may throw StoreError). Throws std::logic_error
  // when not bound. Allocates nothing.
  int Verify(LookupResult& candidates);

  // A lookup buffer for the caller (64 KB, too large for every stack frame).
  LookupResult& Candidates() { return *candidates_; }

  // Bit error rate in percent of the last accepted candidate.
  float ErrorRate() const { return errorRate_; }
  // Differing bits found for the last verified candidate: the full count when
  // it was accepted, the first count past the threshold when it was rejected.
  std::int32_t Errors() const { return errors_; }

 private:
  std::unique_ptr<LookupResult> candidates_;

  const std::uint32_t* keys_ = nullptr;
  const std::int32_t* currentIndex_ = nullptr;
  const std::int32_t* currentOffset_ = nullptr;
  const FingerprintSlots* songs_ = nullptr;
  HitTable* hits_ = nullptr;

  std::int32_t errors_ = 0;
  float errorRate_ = 0;
};

}  // namespace kaz
