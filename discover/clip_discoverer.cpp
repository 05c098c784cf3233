#include "discover/clip_discoverer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace kaz {

namespace {

constexpr int kKeyBits = 32;
// Bits counted for a key that cannot be compared (no part, or not there):
// half of them, as for unrelated keys.
constexpr int kMissingKeyErrors = 16;
constexpr int kThresholdBits =
    static_cast<int>(ClipDiscoverer::kThresholdPercent / 100.0 * ClipDiscoverer::kWindowKeys * kKeyBits);
constexpr int kContinueBits =
    static_cast<int>(ClipDiscoverer::kContinuePercent / 100.0 * ClipDiscoverer::kWindowKeys * kKeyBits);
// Per lookup: places taken and chain entries followed. The newest places
// matter most: they are the latest plays.
constexpr int kPlacesPerKey = 6;
constexpr int kStepsPerKey = 40;
constexpr std::size_t kMaxAlignments = 192;
// Alignments closer than this to one being followed are the same one
// (neighbouring keys share most of their frame).
constexpr std::int64_t kSameShift = 4;
// After a run ended: how long no new alignment starts next to it, and how
// long a run that starts next to it counts as its continuation.
constexpr std::uint64_t kSuppressKeys = 2 * ClipDiscoverer::kWindowKeys;
constexpr std::uint64_t kRememberKeys = 8 * ClipDiscoverer::kWindowKeys;
// How far refined edges of plays back to back may reach into each other.
constexpr int kSmoothing = 8;
// The highest level of per-key errors taken as shared audio when edges are
// refined, and how far (in bits) the running sum may fall below its best
// before the search gives up.
constexpr double kEdgeLevel = 10.0;
constexpr double kEdgeGiveUp = 400.0;

}  // namespace

struct ClipDiscoverer::Alignment {
  int clipId = 0;           // 0: the input lined up with itself
  std::int64_t shift = 0;   // key n lines up with cache key n - shift, or clip key n - shift
  std::uint64_t created = 0;
  std::array<std::uint8_t, kWindowKeys> errors{};
  int sum = 0;
  bool verified = false;
  // Since when a verified run's window has been above the continuation
  // threshold; 0: it is not.
  std::uint64_t endingSince = 0;
  int bestSum = 0;
  std::uint64_t bestAt = 0;
  // When the shift was last moved to the best of its neighbours.
  std::uint64_t centredAt = 0;
  // A clip alignment reads the clip's keys; they change only with the clip,
  // and its alignments go when it changes.
  const std::vector<std::uint32_t>* clipKeys = nullptr;
};

ClipDiscoverer::ClipDiscoverer(const DiscoverySettings& settings) {
  SetSettings(settings);
}

ClipDiscoverer::~ClipDiscoverer() = default;

void ClipDiscoverer::SetSettings(const DiscoverySettings& settings) {
  settings_ = settings;
  schedule_ = HourSchedule(settings.scheduleEnabled, settings.hours);
  shortestKeys_ = std::max<std::int64_t>(SecondsToKeys(settings.shortestSeconds), 1);
  longestKeys_ = std::max(SecondsToKeys(settings.longestSeconds), shortestKeys_);
  const auto capacity = static_cast<std::size_t>(std::max<std::int64_t>(SecondsToKeys(settings.expirySeconds), 1) + 1);
  if (!cache_ || cache_->Capacity() < capacity) {
    auto cache = std::make_unique<KeyCache>(capacity);
    if (cache_) cache->Restore(cache_->OldestNumber(), cache_->HeldKeys(), cache_->Anchors());
    cache_ = std::move(cache);
  }
}

const DiscoveredClip* ClipDiscoverer::FindClip(int id) const {
  const auto it = clips_.find(id);
  return it == clips_.end() ? nullptr : &it->second;
}

std::vector<DiscoveryEvent> ClipDiscoverer::StartStretch(DateTime time, std::int64_t sample) {
  std::vector<DiscoveryEvent> events = EndAllRuns();
  cache_->StartStretch(time, sample);
  return events;
}

std::vector<DiscoveryEvent> ClipDiscoverer::Finish() { return EndAllRuns(); }

std::vector<DiscoveryEvent> ClipDiscoverer::EndAllRuns() {
  std::vector<DiscoveryEvent> events;
  const std::uint64_t last = cache_->NextNumber() == 0 ? 0 : cache_->NextNumber() - 1;
  std::vector<Alignment> ending;
  ending.swap(alignments_);
  for (const Alignment& alignment : ending) {
    if (alignment.verified) EndRun(alignment, last, events);
  }
  finished_.clear();
  return events;
}

std::vector<DiscoveryEvent> ClipDiscoverer::AddKeys(std::span<const std::uint32_t> keys, bool takesPart) {
  std::vector<DiscoveryEvent> events;
  for (const std::uint32_t key : keys) AddKey(key, takesPart, events);
  Expire();
  return events;
}

void ClipDiscoverer::Expire() {
  if (cache_->NextNumber() == 0) return;
  const DateTime newest = cache_->TimeOf(cache_->NextNumber() - 1);
  cache_->ExpireBefore(newest - settings_.expirySeconds / kSecondsPerDay);
}

void ClipDiscoverer::AddKey(std::uint32_t key, bool takesPart, std::vector<DiscoveryEvent>& events) {
  const std::uint64_t number = cache_->NextNumber();
  if (!takesPart || !schedule_.Allows(cache_->TimeOf(number))) key = 0;
  cache_->Append(key);

  // Follow every alignment by one key; end the runs that stopped matching
  // (after the loop: ending a run may change the alignments).
  std::vector<Alignment> ended;
  for (std::size_t i = 0; i < alignments_.size();) {
    Alignment& a = alignments_[i];
    const int errors = KeyErrors(a, number);
    std::uint8_t& slot = a.errors[number % kWindowKeys];
    a.sum += errors - slot;
    slot = static_cast<std::uint8_t>(errors);
    bool drop = false;
    if (a.verified && a.endingSince == 0 && number - a.centredAt >= static_cast<std::uint64_t>(kWindowKeys)) {
      Recentre(a, number);
    }
    if (!a.verified) {
      if (a.sum <= kThresholdBits) {
        Recentre(a, number);
        a.verified = true;
        a.bestSum = a.sum;
        a.bestAt = number;
      } else if (number - a.created >= kWindowKeys + kWindowKeys / 2) {
        drop = true;  // never matched: a chance hit
      }
    } else if (a.endingSince != 0) {
      if (a.sum <= kThresholdBits) {
        a.endingSince = 0;
      } else if (number - a.endingSince >= static_cast<std::uint64_t>(kResumeKeys)) {
        ended.push_back(a);
        drop = true;
      }
    } else if (a.sum > kContinueBits) {
      a.endingSince = number;
    } else if (a.sum < a.bestSum) {
      a.bestSum = a.sum;
      a.bestAt = number;
    }
    if (drop) {
      alignments_[i] = alignments_.back();
      alignments_.pop_back();
    } else {
      ++i;
    }
  }
  for (const Alignment& a : ended) EndRun(a, number, events);
  std::erase_if(finished_, [&](const Finished& f) { return number > f.endKey + kRememberKeys; });
  if (key != 0) FindAlignments(number, key);
}

void ClipDiscoverer::FindAlignments(std::uint64_t number, std::uint32_t key) {
  if (number >= static_cast<std::uint64_t>(shortestKeys_)) {
    // The key itself and the key with any one bit flipped: two plays of one
    // clip through noise or lossy coding differ in a fifth of their bits, and
    // keys equal to the bit come too seldom then.
    int places = kPlacesPerKey;
    for (int bit = -1; bit < kKeyBits && places > 0; ++bit) {
      const std::uint32_t variant = bit < 0 ? key : key ^ (1u << bit);
      cache_->ForEachPlace(variant, number - static_cast<std::uint64_t>(shortestKeys_), places, kStepsPerKey,
                           [&](std::uint64_t place) {
                             --places;
                             TryAlignment(0, static_cast<std::int64_t>(number - place), number);
                           });
    }
  }
  int taken = 0;
  clipIndex_.ForEachPlace(key, [&](const ClipKeyIndex::Place& place) {
    if (taken++ < kPlacesPerKey) TryAlignment(place.sequence, static_cast<std::int64_t>(number) - place.position, number);
  });
}

void ClipDiscoverer::TryAlignment(int clipId, std::int64_t shift, std::uint64_t number) {
  if (alignments_.size() >= kMaxAlignments) return;
  auto near = [&](int id, std::int64_t other) { return id == clipId && std::abs(other - shift) <= kSameShift; };
  for (const Alignment& a : alignments_) {
    if (near(a.clipId, a.shift)) return;
  }
  for (const Finished& f : finished_) {
    if (near(f.clipId, f.shift) && number <= f.endKey + kSuppressKeys) return;
  }
  Alignment a;
  a.clipId = clipId;
  a.shift = shift;
  a.created = number;
  if (clipId != 0) {
    const auto it = clips_.find(clipId);
    if (it == clips_.end()) return;
    a.clipKeys = &it->second.keys;
  }
  // The window as it stands: the keys before this one too.
  FillWindow(a, number);
  if (a.sum <= kThresholdBits) {
    Recentre(a, number);
    a.verified = true;
    a.bestSum = a.sum;
    a.bestAt = number;
  }
  alignments_.push_back(a);
}

void ClipDiscoverer::FillWindow(Alignment& a, std::uint64_t number) const {
  a.sum = 0;
  for (int back = 0; back < kWindowKeys; ++back) {
    // Slots before the first key count as missing.
    const bool before = number < static_cast<std::uint64_t>(back);
    const std::uint64_t n = number - static_cast<std::uint64_t>(back);
    const int errors = before ? kMissingKeyErrors : KeyErrors(a, n);
    a.errors[n % kWindowKeys] = static_cast<std::uint8_t>(errors);
    a.sum += errors;
  }
}

// A lookup finds some place of the shared audio, not always the one that
// lines up best: two plays may lie a fraction of a hop apart, and keys a
// few hops off still match in part. The run follows the best neighbour.
void ClipDiscoverer::Recentre(Alignment& a, std::uint64_t number) const {
  a.centredAt = number;
  const std::int64_t original = a.shift;
  std::int64_t bestShift = original;
  int bestSum = a.sum;
  for (std::int64_t d = -kSameShift; d <= kSameShift; ++d) {
    if (d == 0) continue;
    a.shift = original + d;
    if (a.clipId == 0 && a.shift < shortestKeys_) continue;
    int sum = 0;
    for (int back = 0; back < kWindowKeys && sum < bestSum; ++back) {
      sum += number < static_cast<std::uint64_t>(back) ? kMissingKeyErrors
                                                       : KeyErrors(a, number - static_cast<std::uint64_t>(back));
    }
    if (sum < bestSum) {
      bestSum = sum;
      bestShift = a.shift;
    }
  }
  a.shift = bestShift;
  if (bestShift != original) FillWindow(a, number);
}

std::uint32_t ClipDiscoverer::Reference(const Alignment& a, std::uint64_t number) const {
  const std::int64_t at = static_cast<std::int64_t>(number) - a.shift;
  if (at < 0) return 0;
  if (a.clipId == 0) return cache_->Key(static_cast<std::uint64_t>(at));
  if (a.clipKeys == nullptr || at >= static_cast<std::int64_t>(a.clipKeys->size())) return 0;
  return (*a.clipKeys)[static_cast<std::size_t>(at)];
}

int ClipDiscoverer::KeyErrors(const Alignment& a, std::uint64_t number) const {
  const std::uint32_t key = cache_->Key(number);
  const std::uint32_t reference = Reference(a, number);
  if (key == 0 || reference == 0) return kMissingKeyErrors;
  return std::popcount(key ^ reference);
}

ClipDiscoverer::Edges ClipDiscoverer::RefineEdges(const Alignment& a, std::uint64_t last) const {
  // A level between that of the run's best window and that of unrelated
  // keys (16 bits), but below that of music that only resembles itself
  // (about 9 bits), which may follow a clip in both plays. Each key inside
  // the shared audio counts its margin below the level, each outside its
  // excess above it; an edge is where the sum from the middle of the run
  // outwards is largest. A noisy passage inside the clip lowers the sum
  // for a while without ending it; unrelated audio beyond the edge lowers
  // it for good. A key's frame that lies half inside crosses the level, so
  // the edge falls where the shared audio begins and ends.
  const double level = std::min((static_cast<double>(a.bestSum) / kWindowKeys + kMissingKeyErrors) / 2.0, kEdgeLevel);
  const std::uint64_t centre = a.bestAt >= kWindowKeys / 2 ? a.bestAt - kWindowKeys / 2 : 0;

  // How far back the shared audio may reach: the whole cache, the start of
  // a clip's keys, a run at this alignment that ended before, and no further
  // than a clip longer than the longest can show.
  std::int64_t lowest = static_cast<std::int64_t>(cache_->OldestNumber());
  if (a.clipId == 0) lowest = std::max(lowest, static_cast<std::int64_t>(cache_->OldestNumber()) + a.shift);
  else lowest = std::max(lowest, a.shift);
  for (const Finished& f : finished_) {
    if (f.clipId == a.clipId && std::abs(f.shift - a.shift) <= kSameShift)
      lowest = std::max(lowest, static_cast<std::int64_t>(f.endKey) + 1);
  }
  lowest = std::max(lowest, static_cast<std::int64_t>(centre) - longestKeys_ - 4 * kWindowKeys);
  const auto from = static_cast<std::uint64_t>(std::min<std::int64_t>(lowest, static_cast<std::int64_t>(centre)));

  auto edge = [&](std::uint64_t start, std::int64_t step, std::uint64_t end) {
    double sum = 0;
    double best = 0;
    std::uint64_t at = start;
    for (std::uint64_t n = start;; n = static_cast<std::uint64_t>(static_cast<std::int64_t>(n) + step)) {
      sum += level - KeyErrors(a, n);
      if (sum > best) {
        best = sum;
        at = n;
      } else if (sum < best - kEdgeGiveUp) {
        break;
      }
      if (n == end) break;
    }
    return at;
  };
  return {edge(centre, -1, from), edge(centre, 1, last)};
}

void ClipDiscoverer::EndRun(const Alignment& a, std::uint64_t last, std::vector<DiscoveryEvent>& events) {
  Edges edges = RefineEdges(a, last);
  // A run that goes on where one at this alignment stopped (a passage of
  // errors longer than the grace split them) is the same run: its begin is
  // the first one's, so that a clip longer than the longest stays too long.
  std::uint64_t first = edges.first;
  for (const Finished& f : finished_) {
    if (f.clipId == a.clipId && std::abs(f.shift - a.shift) <= kSameShift && edges.first <= f.endKey + kRememberKeys) {
      first = std::min(first, f.firstKey);
    }
  }
  edges.first = first;
  finished_.push_back({a.clipId, a.shift, edges.first, std::max(edges.last, last)});
  if (a.clipId == 0) EndSelfRun(a, edges, events);
  else EndClipRun(a, edges, events);
}

std::vector<std::uint32_t> ClipDiscoverer::CacheKeys(std::uint64_t first, std::uint64_t last) const {
  std::vector<std::uint32_t> keys;
  keys.reserve(last - first + 1);
  for (std::uint64_t n = first; n <= last; ++n) keys.push_back(cache_->Key(n));
  return keys;
}

ClipPlay ClipDiscoverer::MakePlay(std::uint64_t first, std::uint64_t last) const {
  ClipPlay play;
  play.firstKey = first;
  play.lastKey = last;
  play.begin = cache_->TimeOf(first);
  play.end = cache_->TimeOf(last + 1);
  play.beginSample = cache_->SampleOf(first);
  play.endSample = cache_->SampleOf(last + 1);
  return play;
}

namespace {

std::int64_t Overlap(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) {
  return static_cast<std::int64_t>(std::min(a1, b1)) - static_cast<std::int64_t>(std::max(a0, b0)) + 1;
}

}  // namespace

void ClipDiscoverer::EndSelfRun(const Alignment& a, Edges edges, std::vector<DiscoveryEvent>& events) {
  const auto lag = static_cast<std::uint64_t>(a.shift);
  std::int64_t length = static_cast<std::int64_t>(edges.last - edges.first) + 1;
  // Plays back to back: the refined edges may reach a little into each other.
  if (length > a.shift && length <= a.shift + 2 * kSmoothing) {
    edges.last = edges.first + lag - 1;
    length = a.shift;
  }
  if (length < shortestKeys_ || length > longestKeys_ || length > a.shift) return;
  const std::uint64_t olderFirst = edges.first - lag;
  const std::uint64_t olderLast = edges.last - lag;

  // A play of a clip found before?
  for (auto& [id, clip] : clips_) {
    for (const ClipPlay& play : clip.plays) {
      const std::int64_t shared = Overlap(olderFirst, olderLast, play.firstKey, play.lastKey);
      const std::int64_t playLength = static_cast<std::int64_t>(play.lastKey - play.firstKey) + 1;
      if (shared * 2 < std::min(length, playLength)) continue;
      const std::uint64_t first = std::max(olderFirst, play.firstKey);
      const std::uint64_t last = std::min(olderLast, play.lastKey);
      const auto from = static_cast<std::int64_t>(first - play.firstKey);
      const auto to = static_cast<std::int64_t>(last - play.firstKey);
      if (AddPlay(clip, first + lag, last + lag, from, to)) {
        events.push_back({DiscoveryEvent::Kind::PlayedAgain, id, static_cast<int>(clip.plays.size()) - 1});
      }
      return;
    }
    // The newer stretch may already be known as a play (found at another lag).
    for (const ClipPlay& play : clip.plays) {
      const std::int64_t playLength = static_cast<std::int64_t>(play.lastKey - play.firstKey) + 1;
      if (Overlap(edges.first, edges.last, play.firstKey, play.lastKey) * 2 >= std::min(length, playLength)) return;
    }
  }

  std::vector<std::uint32_t> keys = CacheKeys(edges.first, edges.last);
  if (ignored_.Matches(keys, static_cast<int>(shortestKeys_), kSameClipPercent)) return;
  // A clip of an earlier run has no plays in the cache: its alignment with
  // the clip's keys counts this play.
  if (MatchesClip(keys)) return;
  MakeRoom(events);
  DiscoveredClip clip;
  clip.id = nextId_++;
  clip.keys = std::move(keys);
  clip.plays.push_back(MakePlay(olderFirst, olderLast));
  clip.plays.push_back(MakePlay(edges.first, edges.last));
  clip.discoveredAt = clip.plays.back().end;
  const int id = clip.id;
  clips_.emplace(id, std::move(clip));
  ReindexClips();
  events.push_back({DiscoveryEvent::Kind::Found, id, 1});
}

void ClipDiscoverer::EndClipRun(const Alignment& a, Edges edges, std::vector<DiscoveryEvent>& events) {
  const auto it = clips_.find(a.clipId);
  if (it == clips_.end()) return;
  DiscoveredClip& clip = it->second;
  const std::int64_t clipLength = static_cast<std::int64_t>(clip.keys.size());
  // Only the part of the run that lines up with the clip.
  std::int64_t from = static_cast<std::int64_t>(edges.first) - a.shift;
  std::int64_t to = static_cast<std::int64_t>(edges.last) - a.shift;
  from = std::max<std::int64_t>(from, 0);
  to = std::min(to, clipLength - 1);
  const std::int64_t length = to - from + 1;
  if (length < shortestKeys_ || length * 2 < clipLength) return;
  if (AddPlay(clip, static_cast<std::uint64_t>(from + a.shift), static_cast<std::uint64_t>(to + a.shift), from, to)) {
    events.push_back({DiscoveryEvent::Kind::PlayedAgain, clip.id, static_cast<int>(clip.plays.size()) - 1});
  }
}

bool ClipDiscoverer::AddPlay(DiscoveredClip& clip, std::uint64_t first, std::uint64_t last, std::int64_t from,
                             std::int64_t to) {
  const std::int64_t length = static_cast<std::int64_t>(last - first) + 1;
  for (const ClipPlay& play : clip.plays) {
    const std::int64_t playLength = static_cast<std::int64_t>(play.lastKey - play.firstKey) + 1;
    if (Overlap(first, last, play.firstKey, play.lastKey) * 2 >= std::min(length, playLength)) return false;
  }
  // The clip keeps the part it shares with the new play, when the new play
  // clearly lacks some of it (edges are found to within a fraction of a
  // second, so small differences are no other end).
  const std::int64_t clipLength = static_cast<std::int64_t>(clip.keys.size());
  const std::int64_t tolerance = SecondsToKeys(1.5);
  std::int64_t keepFrom = from > tolerance ? from : 0;
  std::int64_t keepTo = to < clipLength - 1 - tolerance ? to : clipLength - 1;
  if (keepTo - keepFrom + 1 < shortestKeys_) {
    keepFrom = 0;
    keepTo = clipLength - 1;
  }
  const std::uint64_t playFirst = first - static_cast<std::uint64_t>(from - keepFrom);
  const std::uint64_t playLast = playFirst + static_cast<std::uint64_t>(keepTo - keepFrom);
  if (keepFrom != 0 || keepTo != clipLength - 1) {
    for (ClipPlay& play : clip.plays) {
      const std::uint64_t newFirst = play.firstKey + static_cast<std::uint64_t>(keepFrom);
      play = MakePlay(newFirst, newFirst + static_cast<std::uint64_t>(keepTo - keepFrom));
    }
  }
  clip.plays.push_back(MakePlay(playFirst, playLast));
  // The keys of the latest play, while the cache holds them.
  if (cache_->Holds(playFirst) && cache_->Holds(playLast)) {
    clip.keys = CacheKeys(playFirst, playLast);
  } else {
    clip.keys = std::vector<std::uint32_t>(clip.keys.begin() + keepFrom, clip.keys.begin() + keepTo + 1);
  }
  ForgetClipAlignments(clip.id);
  ReindexClips();
  return true;
}

void ClipDiscoverer::ForgetClipAlignments(int clipId) {
  std::erase_if(alignments_, [clipId](const Alignment& a) { return a.clipId == clipId; });
}

void ClipDiscoverer::ReindexClips() {
  clipIndex_.Clear();
  for (const auto& [id, clip] : clips_) clipIndex_.Add(id, clip.keys);
}

void ClipDiscoverer::Restore(DiscoveryCacheFile::Content content) {
  cache_->Restore(content.firstNumber, content.keys, std::move(content.anchors));
  ignored_.Restore(std::move(content.ignored));
  alignments_.clear();
  finished_.clear();
  clips_.clear();
  ReindexClips();
}

void ClipDiscoverer::ClearCache() {
  cache_->Restore(cache_->NextNumber(), {}, {});
  alignments_.clear();
  finished_.clear();
}

bool ClipDiscoverer::MatchesClip(std::span<const std::uint32_t> keys) const {
  if (clips_.empty() || keys.empty()) return false;
  std::unordered_map<int, std::span<const std::uint32_t>> sequences;
  for (const auto& [id, clip] : clips_) sequences.emplace(id, clip.keys);
  const ClipKeyIndex::Alignment alignment = clipIndex_.BestAlignment(keys, sequences);
  if (alignment.sequence < 0 || alignment.comparedKeys == 0) return false;
  const auto& clipKeys = clips_.at(alignment.sequence).keys;
  const int shorter = static_cast<int>(std::min(keys.size(), clipKeys.size()));
  if (alignment.comparedKeys < std::min(static_cast<int>(shortestKeys_), shorter)) return false;
  return alignment.errorBits * 100.0 <= kSameClipPercent * 32.0 * alignment.comparedKeys;
}

void ClipDiscoverer::MakeRoom(std::vector<DiscoveryEvent>& events) {
  if (static_cast<int>(clips_.size()) < kMaxClips) return;
  auto victim = clips_.begin();
  for (auto it = clips_.begin(); it != clips_.end(); ++it) {
    const DiscoveredClip& c = it->second;
    const DiscoveredClip& v = victim->second;
    if (c.PlayCount() < v.PlayCount() || (c.PlayCount() == v.PlayCount() && c.discoveredAt < v.discoveredAt)) {
      victim = it;
    }
  }
  const int id = victim->first;
  ForgetClipAlignments(id);
  clips_.erase(victim);
  ReindexClips();
  events.push_back({DiscoveryEvent::Kind::Dropped, id, 0});
}

bool ClipDiscoverer::Forget(int id) {
  const auto it = clips_.find(id);
  if (it == clips_.end()) return false;
  ForgetClipAlignments(id);
  clips_.erase(it);
  ReindexClips();
  return true;
}

int ClipDiscoverer::Adopt(std::vector<std::uint32_t> keys, int plays, DateTime discoveredAt) {
  if (keys.empty() || static_cast<int>(clips_.size()) >= kMaxClips) return 0;
  DiscoveredClip clip;
  clip.id = nextId_++;
  clip.keys = std::move(keys);
  clip.earlierPlays = std::max(plays, 0);
  clip.discoveredAt = discoveredAt;
  const int id = clip.id;
  clips_.emplace(id, std::move(clip));
  clipIndex_.Add(id, clips_.at(id).keys);
  return id;
}

bool ClipDiscoverer::Ignore(int id) {
  const auto it = clips_.find(id);
  if (it == clips_.end()) return false;
  ForgetClipAlignments(id);
  ignored_.Add(std::move(it->second.keys));
  clips_.erase(it);
  ReindexClips();
  return true;
}

}  // namespace kaz
