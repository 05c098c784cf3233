#include "store/capture_recording.h"

#include <stdexcept>
#include <utility>

#include "store/fingerprint_data.h"

namespace kaz {

CaptureRecording::CaptureRecording(std::string_view name) : fingerprint_(std::make_shared<FingerprintData>()) {
  fingerprint_->SetName(name);
}

void CaptureRecording::Deactivate() { SetActive(0); }

void CaptureRecording::Activate() { SetActive(1); }

void CaptureRecording::ClearKeys() { fingerprint_->ClearKeys(); }

void CaptureRecording::SetFingerprint(std::shared_ptr<IFingerprint> fingerprint) {
  if (!fingerprint) {
    throw std::invalid_argument("A recording needs a fingerprint");
  }
  fingerprint_ = std::move(fingerprint);
}

// The engine only tests the flag before appending; the keys it appends are
// not published through it, so relaxed order is enough.
std::uint8_t CaptureRecording::IsActive() const { return active_.load(std::memory_order_relaxed); }

void CaptureRecording::SetActive(std::uint8_t active) { active_.store(active, std::memory_order_relaxed); }

}  // namespace kaz
