#pragma once
// One recognition step of a channel: turns the next 32 frames of the
// channel's audio into keys, feeds the capture files, looks the newest keys
// up in the fingerprint memory and updates the channel's detection record.
#include <atomic>
#include <memory>
#include <vector>

#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/thread_annotations.h"
#include "engine/audio_channel.h"
#include "engine/engine_actions.h"
#include "engine/engine_copies.h"
#include "engine/fingerprint_memory.h"
#include "engine/hit_table.h"
#include "fingerprint/key_generator.h"
#include "store/capture_recording.h"

namespace kaz {

class MatchVerifier;

// Everything a step uses besides the channel. All references must outlive
// the call; the step runs on the engine thread with the engine lock held.
struct RecognitionContext {
  KeyGenerator& generator;
  const IFingerprintMemory& memory;
  MatchVerifier& verifier;
  HitTable& hits;
  const std::vector<std::shared_ptr<ICaptureRecording>>& captures;
  IActivitySink& activity;
  IEngineActions& actions;
  const IClock& clock;
  const EngineCopies& copies;
  const std::atomic<bool>& balloonHidden;
};

// Processes the channel's slot at ReadSlot (the slot after it must already
// be written). Engine thread, engine lock held. Never throws: a failure
// inside the step is dropped. Always ends with channel.AdvanceRead().
// With context.copies.SpeedTolerant on, the new block also feeds the
// channel's speed-corrected copies (SpeedCopySet, made on first use), and a
// matching pass looks their keys up after the channel's own; with it off the
// copies are dropped and the step does exactly what it does without them.
// Afterwards the generator's level field holds round(EnergySum / 30.0) of
// this step; the caller copies it to the channel's Signal.
void RecognitionStep(AudioChannel& channel, RecognitionContext& context) REQUIRES(channel.EngineLock());

// The three stages of a matching pass, in the order RecognitionStep runs
// them; each may be driven on its own with prepared keys, hits or history.
// Same thread rules as RecognitionStep, but these may throw (RecognitionStep
// drops what they throw).

// Empties context.hits and looks up the 96 newest keys of the channel's key
// ring (every third of them without deep search), newest first, each with up
// to 64 variants of its weak bits, until a variant verifies; stops once the
// hit table is full. The hits keep their fingerprint references until the
// caller releases them. The verifier is unbound again afterwards.
void RunMatchingPass(AudioChannel& channel, RecognitionContext& context) REQUIRES(channel.EngineLock());

// Shifts the channel's History by one pass and records the best of the
// context.hits.Count hits in History[0] (hits of unnamed fingerprints
// excluded; without any, History[0] stays empty). Other fingerprints whose
// hits lie less than 14 error-rate points from the best are duplicates: all
// but one (the longest, or with keep longest off the shortest) are disabled
// and reported. Every counted hit must hold its fingerprint. Leaves the hit
// table as it is.
void RecordBestHit(AudioChannel& channel, RecognitionContext& context) REQUIRES(channel.EngineLock());

// Weighs the History by age, chooses what the channel plays and updates its
// Detection, Integrity and AnnouncedSerial, posting the tray hint, balloon
// and announcement actions. passTime is the arrival time of the newest slot
// of the pass.
void UpdateDetection(AudioChannel& channel, RecognitionContext& context, DateTime passTime) REQUIRES(channel.EngineLock());

}  // namespace kaz
