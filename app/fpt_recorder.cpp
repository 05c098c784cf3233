/*
 * Changes the engine's capture list, held by reference, with the engine paused just for the edit
 * of the vector. Reading a key count takes the engine lock instead, so polling it needs no pause.
 */
#include "app/fpt_recorder.h"

#include <algorithm>
#include <cassert>

#include "common/mutex_lock.h"
#include "store/fingerprint_data.h"

namespace kaz {

FptRecorder::FptRecorder(std::vector<std::shared_ptr<ICaptureRecording>>& recordings, IEnginePause& engine,
                         RecursiveMutex& engineLock)
    : recordings_(recordings), engine_(engine), engineLock_(engineLock) {}

void FptRecorder::AddRecording(const std::shared_ptr<ICaptureRecording>& recording, int channelIndex) {
  // Checked in debug builds only. Adding a recording twice would replace its fingerprint, losing
  // the keys collected so far, and put a second entry in the list.
  assert(recording && !Contains(*recording) && "a recording joins the list once");
  // Not in the list yet: the engine cannot see these changes.
  recording->SetFingerprint(std::make_shared<FingerprintData>());
  recording->SetChannelIndex(channelIndex);
  recording->SetActive(1);
  const EnginePauseScope pause(engine_);
  recordings_.push_back(recording);
}

void FptRecorder::RemoveRecording(const std::shared_ptr<ICaptureRecording>& recording) {
  if (!recording) return;
  recording->SetActive(0);
  const EnginePauseScope pause(engine_);
  // Comparing shared_ptrs compares the objects' addresses, so another recording with equal
  // contents is never taken for this one.
  const auto it = std::find(recordings_.begin(), recordings_.end(), recording);
  if (it != recordings_.end()) recordings_.erase(it);
}

int FptRecorder::KeyCount(const ICaptureRecording& recording) const {
  MutexLock lock(engineLock_);
  return recording.Fingerprint()->KeyCount();
}

bool FptRecorder::Contains(const ICaptureRecording& recording) const {
  return std::any_of(recordings_.begin(), recordings_.end(),
                     [&](const std::shared_ptr<ICaptureRecording>& entry) { return entry.get() == &recording; });
}

}  // namespace kaz
