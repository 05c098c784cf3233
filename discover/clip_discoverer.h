#pragma once
// ClipDiscoverer: finds clips that the input plays more than once (jingles,
// adverts, songs played twice) and that no named fingerprint knows.
//
// Every key of the input enters the key cache. The newest key is looked up
// in the cache at lags of at least the shortest clip length, and among the
// keys of the clips found so far. Each place found starts an alignment: the
// input lined up with itself at that lag (or with a clip at that offset).
// An alignment is verified as the recognition verifies a candidate, by the
// bit error rate of a window of keys (kWindowKeys, at most kThresholdPercent
// differing bits); verified, it becomes a run that goes on while the window
// stays below the threshold. When the run ends its edges are refined to where
// the shared audio begins and ends (the per-key errors, smoothed, cross the
// middle between the run's level and that of unrelated keys), and its two
// stretches are one clip heard twice — if its length lies within the limits
// and the stretches do not overlap (a sound that repeats itself is no clip).
//
// A run whose older stretch is a play of a clip found before (or that lines
// up with the clip's keys) is a further play of that clip; a clip whose new
// play shares only part of it keeps the shared part. Clips whose keys were
// ignored (deleted by the user) are never offered again.
//
// Keys that take no part — silence (key 0), keys of stretches recognised as
// a named fingerprint, keys outside the scheduled hours — keep their place
// in time but never match.
//
// Thread rules: one thread at a time; no internal locking.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "discover/clip_key_index.h"
#include "discover/discovered_clip.h"
#include "discover/discovery_cache_file.h"
#include "discover/discovery_settings.h"
#include "discover/hour_schedule.h"
#include "discover/ignored_clips.h"
#include "discover/key_cache.h"

namespace kaz {

class ClipDiscoverer {
 public:
  // The verification window and its threshold: the recognition's idea (at
  // most 39 % of the compared bits differ) over a shorter window, since the
  // shortest clips are about as long as the recognition's 256 keys.
  static constexpr int kWindowKeys = 128;
  // A run starts when the window's bit error rate is at most
  // kThresholdPercent and goes on while it stays at most kContinuePercent:
  // audio heard twice from the same source differs in a fifth of its bits
  // or less (noise, MP3 coding, another level), while music that only
  // resembles itself (the same chords and drums a few bars later) differs in
  // over a quarter; within a clip heard twice, a quiet or noisy passage may
  // come near a third.
  static constexpr double kThresholdPercent = 23.0;
  static constexpr double kContinuePercent = 33.0;
  // A run whose window stays above kContinuePercent this long has ended;
  // back below kThresholdPercent before, it goes on.
  static constexpr int kResumeKeys = 2 * kWindowKeys;
  // Two stretches of keys whose bit error rate over all they share is at
  // most this are the same clip (for matching against ignored clips).
  static constexpr double kSameClipPercent = 25.0;
  // As many unnamed fingerprints as the fingerprint memory takes. With this
  // many held, a new clip takes the place of the least heard (of those, the
  // oldest), reported by a Dropped event before the Found.
  static constexpr int kMaxClips = 512;

  // Builds an empty cache for settings.expirySeconds of keys. Throws
  // std::bad_alloc.
  explicit ClipDiscoverer(const DiscoverySettings& settings);
  ~ClipDiscoverer();
  ClipDiscoverer(const ClipDiscoverer&) = delete;
  ClipDiscoverer& operator=(const ClipDiscoverer&) = delete;

  // Changes limits and schedule; the expiry takes effect at the next keys
  // (a cache larger than the new expiry keeps its size).
  void SetSettings(const DiscoverySettings& settings);
  const DiscoverySettings& Settings() const noexcept { return settings_; }

  // Begins a stretch of continuous input: the next key is heard at `time`, at
  // sample `sample` of the caller's stream (the centre of its frame, so that
  // the plays' samples are where the shared audio begins and ends). Runs in
  // progress end first; what they found is returned.
  std::vector<DiscoveryEvent> StartStretch(DateTime time, std::int64_t sample);

  // The next keys of the input. takesPart false: keys of a stretch
  // recognised as a named fingerprint. Returns the clips found and the plays
  // heard while they were added.
  std::vector<DiscoveryEvent> AddKeys(std::span<const std::uint32_t> keys, bool takesPart = true);

  // The input ended (a recording scanned to its end): runs in progress end.
  std::vector<DiscoveryEvent> Finish();

  const std::map<int, DiscoveredClip>& Clips() const noexcept { return clips_; }
  const DiscoveredClip* FindClip(int id) const;

  // Deletes a clip and remembers its keys as ignored. False when there is no
  // such clip.
  bool Ignore(int id);
  // Deletes a clip without ignoring it (it became a named fingerprint, whose
  // stretches take no part from now on). False when there is no such clip.
  bool Forget(int id);
  // Takes a clip found in an earlier run (its keys, how often it was heard,
  // when it was found), so that its next play is counted rather than found
  // again. Returns its id in this run; 0 when the clips are full or keys is
  // empty.
  int Adopt(std::vector<std::uint32_t> keys, int plays, DateTime discoveredAt);

  // Empties the key cache (runs in progress end unreported); clips and
  // ignored clips stay. Key numbers go on from where they were.
  void ClearCache();

  // Takes over a cache and ignored clips read from the cache file (the
  // newest keys that the cache holds). Clips and runs are forgotten.
  void Restore(DiscoveryCacheFile::Content content);

  KeyCache& Cache() noexcept { return *cache_; }
  const KeyCache& Cache() const noexcept { return *cache_; }
  IgnoredClips& Ignored() noexcept { return ignored_; }
  const IgnoredClips& Ignored() const noexcept { return ignored_; }

 private:
  struct Alignment;
  struct Finished {
    int clipId;           // 0: the input with itself
    std::int64_t shift;
    std::uint64_t firstKey;  // its refined begin
    std::uint64_t endKey;    // the key at which it was ended
  };
  struct Edges {
    std::uint64_t first;
    std::uint64_t last;
  };

  void AddKey(std::uint32_t key, bool takesPart, std::vector<DiscoveryEvent>& events);
  void FindAlignments(std::uint64_t number, std::uint32_t key);
  void TryAlignment(int clipId, std::int64_t shift, std::uint64_t number);
  void FillWindow(Alignment& alignment, std::uint64_t number) const;
  void Recentre(Alignment& alignment, std::uint64_t number) const;
  std::uint32_t Reference(const Alignment& alignment, std::uint64_t number) const;
  int KeyErrors(const Alignment& alignment, std::uint64_t number) const;
  Edges RefineEdges(const Alignment& alignment, std::uint64_t last) const;
  void EndRun(const Alignment& alignment, std::uint64_t last, std::vector<DiscoveryEvent>& events);
  void EndSelfRun(const Alignment& alignment, Edges edges, std::vector<DiscoveryEvent>& events);
  void EndClipRun(const Alignment& alignment, Edges edges, std::vector<DiscoveryEvent>& events);
  // Adds a play of clip `id` over the keys `first` … `last` of the input, the
  // part `from` … `to` (clip key positions) of the clip. False when the play
  // is one the clip has already.
  bool AddPlay(DiscoveredClip& clip, std::uint64_t first, std::uint64_t last, std::int64_t from, std::int64_t to);
  ClipPlay MakePlay(std::uint64_t first, std::uint64_t last) const;
  std::vector<std::uint32_t> CacheKeys(std::uint64_t first, std::uint64_t last) const;
  void ForgetClipAlignments(int clipId);
  // Whether `keys` line up with a clip's keys as ignored clips are matched.
  bool MatchesClip(std::span<const std::uint32_t> keys) const;
  // Drops the least heard, oldest clip when the clips are full.
  void MakeRoom(std::vector<DiscoveryEvent>& events);
  void ReindexClips();
  std::vector<DiscoveryEvent> EndAllRuns();
  void Expire();

  DiscoverySettings settings_;
  HourSchedule schedule_;
  std::int64_t shortestKeys_ = 0;
  std::int64_t longestKeys_ = 0;
  std::unique_ptr<KeyCache> cache_;
  std::vector<Alignment> alignments_;
  std::vector<Finished> finished_;
  std::map<int, DiscoveredClip> clips_;
  ClipKeyIndex clipIndex_;
  IgnoredClips ignored_;
  int nextId_ = 1;
};

}  // namespace kaz
