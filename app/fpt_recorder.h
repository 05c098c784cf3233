#pragma once
// FptRecorder: the recordings that collect the keys of a channel while a
// clip plays on it ("&Capture from audio in..."). The list it keeps is the
// engine's capture list: after every step of a channel the engine thread
// appends the channel's 32 newest keys to each active recording of that
// channel (engine/recognition_step.h). One recorder exists for the run.
//
// Thread rules: window thread only. The engine thread walks the list during
// its steps, so the list changes only while the engine is paused; the engine
// appends to a recording's fingerprint with the engine lock held, so the
// window thread reads the key count under that lock. A recording is marked
// inactive before it leaves the list, and once removed the engine no longer
// touches its fingerprint.
#include <cstddef>
#include <memory>
#include <vector>

#include "common/engine_pause.h"
#include "common/recursive_mutex.h"
#include "store/capture_recording.h"

namespace kaz {

class FptRecorder {
 public:
  // A recording stops by itself once it holds more keys than this
  // (2^17 - 256, about 25 min 19 s): positions of a named fingerprint must
  // stay below 2^17 in the key index, and keys arrive 32 at a time after the
  // limit is noticed.
  static constexpr int kMaxKeys = 130816;

  // recordings is the engine's capture list; engine pauses the thread that
  // walks it and engineLock is the lock that thread holds during a step. All
  // three must outlive the recorder.
  FptRecorder(std::vector<std::shared_ptr<ICaptureRecording>>& recordings, IEnginePause& engine,
              RecursiveMutex& engineLock);
  FptRecorder(const FptRecorder&) = delete;
  FptRecorder& operator=(const FptRecorder&) = delete;

  // Gives the recording (not null, not yet in the list) a new empty
  // fingerprint, binds it to the channel, makes it active and, with the
  // engine paused, appends it to the list. From the next step on it
  // receives that channel's keys.
  void AddRecording(const std::shared_ptr<ICaptureRecording>& recording, int channelIndex);

  // Makes the recording inactive and, with the engine paused, removes
  // exactly that entry; the others keep their order. A recording that is
  // not in the list is only made inactive. Its keys stay in its fingerprint.
  void RemoveRecording(const std::shared_ptr<ICaptureRecording>& recording);

  // The number of keys the recording holds so far, read under the engine
  // lock because the engine may be appending to it.
  int KeyCount(const ICaptureRecording& recording) const;

  // Recordings in the list.
  std::size_t Count() const { return recordings_.size(); }
  bool Contains(const ICaptureRecording& recording) const;

 private:
  std::vector<std::shared_ptr<ICaptureRecording>>& recordings_;
  IEnginePause& engine_;
  RecursiveMutex& engineLock_;
};

}  // namespace kaz
