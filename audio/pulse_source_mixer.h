#pragma once
// PulseSourceMixer: the mixer controls of one source of the sound server.
#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/operation.h>
#include <pulse/volume.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "audio/pulse_connection.h"
#include "audio/source_mixer.h"
#include "common/condition_variable.h"
#include "common/mutex.h"
#include "common/thread_annotations.h"

namespace kaz {

// Reads and writes the controls of the source that the server knows by
// sourceName (a sound card input or the monitor of an output: both have a
// volume and a mute switch, at least in software), and reports every change
// that the server announces for it.
//
// Volume: per channel of the source's channel map, from 0 (silent) to
// 65536 (100 %, the server's normal volume). The scale has one slider
// position per volume unit (Steps 0): that is the server's own step count
// for software volumes, and any coarser count that does not divide the 65537
// values would let a written volume read back at a neighbouring position.
// The slider's keyboard steps are the dialog's business. Volumes above 100 %
// are read as they are and written clamped to the server's maximum.
//
// A source that does not exist, or a server that cannot be reached, has no
// mixer: the constructor raises PulseError.
//
// Threads: the connection's event thread only notes that a change arrived;
// a notification thread of this object calls the change handler, without
// any lock of the connection held, so the handler may call Read or the
// Set operations. Events that arrive while the handler runs are reported
// once more afterwards. The handler must not wait for the thread that
// destroys this object (the destructor waits for a running handler); a
// handler that only posts work to another thread is safe. It may still be
// called once after SetOnChange has replaced it, never after the destructor
// has returned; exceptions it throws are dropped.
// Read and the Set operations may be called from any thread but the
// connection's event thread.
class PulseSourceMixer : public ISourceMixer {
 public:
  // Connects, reads the source once and subscribes to its changes. Raises
  // PulseError "Cannot connect to the sound server: ..." or "The sound input
  // "<name>" is not available: ..." (unknown source).
  explicit PulseSourceMixer(std::string sourceName,
                             std::chrono::milliseconds timeout = PulseConnection::kDefaultTimeout);
  // Ends the reports (waiting for a running handler) and disconnects.
  ~PulseSourceMixer() override;
  PulseSourceMixer(const PulseSourceMixer&) = delete;
  PulseSourceMixer& operator=(const PulseSourceMixer&) = delete;

  // The maximum of the volume scale: the server's normal volume (100 %).
  static constexpr std::int64_t kFullVolume = PA_VOLUME_NORM;

  const std::string& SourceName() const { return sourceName_; }

  SourceMixerState Read() override;
  // Raises PulseError when the number of volumes is not the source's channel
  // count.
  void SetVolumes(const std::vector<std::int64_t>& volumes) override;
  void SetMute(bool muted) override;
  void SetActivePort(const std::string& port) override;
  void SetOnChange(ChangeHandler handler) override;

 private:
  // Reads the source; index receives the server's index of it.
  SourceMixerState ReadInfo(std::uint32_t& index);
  // Starts a write (called with the connection's lock held; it passes the
  // callback and its data on to the server call) and waits for the server's
  // answer; what names the write in messages.
  using StartWrite = std::function<pa_operation*(pa_context*, pa_context_success_cb_t, void*)>;
  void Write(const std::string& what, const StartWrite& start);
  void Subscribe();
  static void OnSubscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* self);
  void NotifyLoop();

  const std::string sourceName_;
  const std::chrono::milliseconds timeout_;
  std::unique_ptr<PulseConnection> connection_;
  // The server's index of the source, for recognising its events; written
  // before the subscription starts, read on the event thread afterwards.
  std::uint32_t sourceIndex_ = PA_INVALID_INDEX;
  // The channel count the server last reported; guarded by the
  // connection's lock.
  std::uint8_t channels_ = 0;

  // The hand-over from the event thread to the notification thread.
  Mutex notifyMutex_;
  ConditionVariable notifyWake_;
  bool changePending_ GUARDED_BY(notifyMutex_) = false;
  bool stopping_ GUARDED_BY(notifyMutex_) = false;
  ChangeHandler handler_ GUARDED_BY(notifyMutex_);
  std::thread notifier_;
};

}  // namespace kaz
