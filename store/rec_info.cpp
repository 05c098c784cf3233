#include "store/rec_info.h"

#include <stdexcept>
#include <utility>

#include "store/song_server.h"

namespace kaz {

TRecInfo::TRecInfo(std::string_view name) : fingerprint_(std::make_shared<TSongServer>()) {
  fingerprint_->SetName(name);
}

void TRecInfo::Deactivate() { SetActive(0); }

void TRecInfo::Activate() { SetActive(1); }

void TRecInfo::ClearKeys() { fingerprint_->ClearKeys(); }

void TRecInfo::SetFingerprint(std::shared_ptr<ISongServer> fingerprint) {
  if (!fingerprint) {
    throw std::invalid_argument("A recording needs a fingerprint");
  }
  fingerprint_ = std::move(fingerprint);
}

// The engine only tests the flag before appending; the keys it appends are
// not published through it, so relaxed order is enough.
std::uint8_t TRecInfo::IsActive() const { return active_.load(std::memory_order_relaxed); }

void TRecInfo::SetActive(std::uint8_t active) { active_.store(active, std::memory_order_relaxed); }

}  // namespace kaz
