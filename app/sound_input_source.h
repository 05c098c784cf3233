#pragma once
// The channel's live source: the PulseAudio capture, its buffers delivered
// through the Qt event queue of the window thread. It reaches the sound
// server in the background (AudioIn::StartInBackground).
#include <memory>

#include "audio/audio_in.h"
#include "audio/buffer_delivery.h"
#include "engine/capture_source.h"

namespace kaz {

// Runs delivered tasks on the thread that owns this object, through its Qt
// event queue, in the order they were delivered.
class QtBufferDelivery final : public IBufferDelivery {
 public:
  QtBufferDelivery();
  ~QtBufferDelivery() override;
  void Deliver(std::function<void()> task) override;

 private:
  class Receiver;
  std::unique_ptr<Receiver> receiver_;
};

class SoundInputSource final : public ICaptureSource {
 public:
  SoundInputSource();
  void SetWaveDevice(int device) override { capture_.SetWaveDevice(device); }
  void SetSourceName(const std::string& name) override { capture_.SetSourceName(name); }
  void SetFrameRate(int rate) override { capture_.SetFrameRate(rate); }
  void SetStereo(bool stereo) override { capture_.SetStereo(stereo); }
  void SetBufferSize(int bytes) override { capture_.SetBufferSize(bytes); }
  void SetOnBufferFilled(BufferFilledHandler handler) override { capture_.SetOnBufferFilled(std::move(handler)); }
  void SetOnInputLost(InputLostHandler handler) override { capture_.SetOnLost(std::move(handler)); }
  void SetOnInputBack(InputBackHandler handler) override { capture_.SetOnBack(std::move(handler)); }
  void SetOnStartFailed(StartFailedHandler handler) override { capture_.SetOnFailed(std::move(handler)); }
  // In the background: the window thread never waits for the sound server;
  // a server that is not there yet is waited for like a lost input.
  bool Start() override { return capture_.StartInBackground(); }
  std::string LastError() const override { return capture_.LastError(); }
  void StopNow() override { capture_.StopNow(); }

 private:
  // Declared first: the capture hands its buffers to it until it is destroyed.
  QtBufferDelivery delivery_;
  AudioIn capture_;
};

}  // namespace kaz
