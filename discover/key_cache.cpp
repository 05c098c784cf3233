/*
 * Stores keys in the ring, links them into hash chains and works out times from anchors. Append
 * puts each key at the head of its chain; oldest_ moves up when the ring overflows or when
 * ExpireBefore raises it, and neither touches the old chain entries. TimeOf and SampleOf count
 * from the last anchor at or before a number, so anchors must stay in ascending order and the one
 * covering the oldest key must survive trimming.
 */
#include "discover/key_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace kaz {

KeyCache::KeyCache(std::size_t capacity) {
  capacity = std::max<std::size_t>(capacity, 1);
  keys_.assign(capacity, 0);
  previous_.assign(capacity, kNoEntry);
  // About two keys per chain head: half the table of one head per key, at
  // the cost of a step more per lookup.
  const std::size_t buckets = std::max<std::size_t>(std::bit_ceil(capacity) / 2, 1024);
  // Bucket keeps the top bits of a 32-bit product: 1024 buckets give a shift of 22, which leaves
  // 10 bits, 0 to 1023.
  hashShift_ = 32 - std::countr_zero(buckets);
  heads_.assign(buckets, kNoEntry);
}

void KeyCache::Clear() {
  std::fill(keys_.begin(), keys_.end(), 0);
  std::fill(previous_.begin(), previous_.end(), kNoEntry);
  std::fill(heads_.begin(), heads_.end(), kNoEntry);
  next_ = oldest_ = 0;
  anchors_.clear();
}

void KeyCache::StartStretch(DateTime time, std::int64_t sample) {
  // An anchor that no key has followed yet is replaced, so two anchors never share a number.
  if (!anchors_.empty() && anchors_.back().number == next_) anchors_.pop_back();
  anchors_.push_back({next_, time, sample});
}

void KeyCache::Append(std::uint32_t key) {
  const std::uint64_t number = next_;
  const std::size_t slot = number % keys_.size();
  keys_[slot] = key;
  previous_[slot] = kNoEntry;
  ++next_;
  // A full ring has just overwritten its oldest key, as numbers one capacity apart share a slot.
  if (next_ - oldest_ > keys_.size()) oldest_ = next_ - keys_.size();
  // The number that would read as "no entry" is simply not indexed.
  if (key != 0 && static_cast<std::uint32_t>(number) != kNoEntry) {
    std::uint32_t& head = heads_[Bucket(key)];
    previous_[slot] = head;
    head = static_cast<std::uint32_t>(number);
  }
  // Overflow can leave anchors behind the oldest key; looking once in 4096 keys keeps Append
  // cheap.
  if (anchors_.size() > 1 && (number & 0xFFF) == 0) DropOldAnchors();
}

const KeyCache::Anchor* KeyCache::AnchorOf(std::uint64_t number) const {
  // The last anchor at or before the number.
  auto it = std::upper_bound(anchors_.begin(), anchors_.end(), number,
                             [](std::uint64_t n, const Anchor& a) { return n < a.number; });
  if (it == anchors_.begin()) return nullptr;
  return &*(it - 1);
}

DateTime KeyCache::TimeOf(std::uint64_t number) const {
  const Anchor* anchor = AnchorOf(number);
  if (anchor == nullptr) return static_cast<double>(number) * kHop / kSampleRate / kSecondsPerDay;
  return anchor->time + static_cast<double>(number - anchor->number) * kHop / kSampleRate / kSecondsPerDay;
}

std::int64_t KeyCache::SampleOf(std::uint64_t number) const {
  const Anchor* anchor = AnchorOf(number);
  if (anchor == nullptr) return static_cast<std::int64_t>(number) * kHop;
  return anchor->sample + static_cast<std::int64_t>(number - anchor->number) * kHop;
}

void KeyCache::ExpireBefore(DateTime time) {
  // Whole stretches first, then within the stretch that holds the time.
  while (oldest_ < next_) {
    const Anchor* anchor = AnchorOf(oldest_);
    // Keys before the first anchor form a stretch of their own, timed from 0, which ends where
    // that anchor begins.
    const Anchor* following = anchor != nullptr ? anchor + 1 : anchors_.data();
    const std::uint64_t stretchEnd =
        following != anchors_.data() + anchors_.size() ? std::min(following->number, next_) : next_;
    if (TimeOf(stretchEnd - 1) < time) {
      oldest_ = stretchEnd;
      continue;
    }
    if (TimeOf(oldest_) < time) {
      const std::uint64_t base = anchor != nullptr ? anchor->number : 0;
      const DateTime baseTime = anchor != nullptr ? anchor->time : 0;
      // Date-times near 45000 days carry errors of about 1e-4 keys.
      const double keysBefore = std::ceil((time - baseTime) * kSecondsPerDay * kSampleRate / kHop - 1e-3);
      // keysBefore is rounded up to the first key not before the time: one second past the base is
      // 86.13 keys, giving 87.
      const std::uint64_t first = base + static_cast<std::uint64_t>(std::max(0.0, keysBefore));
      // The clamp keeps oldest_ from moving back or leaving this stretch.
      oldest_ = std::clamp(first, oldest_, stretchEnd);
    }
    break;
  }
  DropOldAnchors();
}

void KeyCache::DropOldAnchors() {
  // Keep the last anchor at or before the oldest key.
  std::size_t keep = 0;
  while (keep + 1 < anchors_.size() && anchors_[keep + 1].number <= oldest_) ++keep;
  if (keep > 0) anchors_.erase(anchors_.begin(), anchors_.begin() + static_cast<std::ptrdiff_t>(keep));
}

std::vector<std::uint32_t> KeyCache::HeldKeys() const {
  std::vector<std::uint32_t> held;
  held.reserve(Size());
  for (std::uint64_t n = oldest_; n < next_; ++n) held.push_back(keys_[n % keys_.size()]);
  return held;
}

void KeyCache::Restore(std::uint64_t firstNumber, std::span<const std::uint32_t> keys, std::vector<Anchor> anchors) {
  for (std::size_t i = 1; i < anchors.size(); ++i) {
    if (anchors[i].number <= anchors[i - 1].number) throw std::invalid_argument("anchors out of order");
  }
  if (!keys.empty() && (anchors.empty() || anchors.front().number > firstNumber)) {
    throw std::invalid_argument("no anchor for the first key");
  }
  // The checks above come first, so rejected anchors leave the old content in place.
  Clear();
  const std::size_t skip = keys.size() > keys_.size() ? keys.size() - keys_.size() : 0;
  // Skipped keys still use up their numbers, so the rest stay in step with the anchors:
  // firstNumber 100 with 5 keys too many starts at 105.
  next_ = oldest_ = firstNumber + skip;
  for (std::size_t i = skip; i < keys.size(); ++i) Append(keys[i]);
  anchors_ = std::move(anchors);
  DropOldAnchors();
}

std::size_t KeyCache::MemoryBytes() const noexcept {
  return (keys_.size() + previous_.size() + heads_.size()) * sizeof(std::uint32_t) +
         anchors_.size() * sizeof(Anchor);
}

}  // namespace kaz
