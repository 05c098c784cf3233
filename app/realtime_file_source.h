#pragma once
// A recording played into the channel at real-time pace, through the normal
// live path: every 4096/11025 s one buffer of 4096 samples reaches the
// channel on the window thread, as a sound input would deliver it.
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

#include "audio/audio_reader.h"
#include "engine/capture_source.h"

namespace kaz {

class RealtimeFileSource final : public ICaptureSource {
 public:
  // The reader delivers 8192-byte blocks of 11025 Hz mono audio; onFinished
  // runs on the window thread after the last whole block.
  RealtimeFileSource(std::unique_ptr<AudioReader> reader, std::function<void()> onFinished);

  void SetWaveDevice(int) override {}
  void SetFrameRate(int) override {}
  void SetStereo(bool) override {}
  void SetBufferSize(int) override {}
  void SetOnBufferFilled(BufferFilledHandler handler) override { handler_ = std::move(handler); }
  void SetOnInputLost(InputLostHandler) override {}
  void SetOnInputBack(InputBackHandler) override {}
  bool Start() override;
  std::string LastError() const override { return lastError_; }
  void StopNow() override { timer_.stop(); }

 private:
  void DeliverDueBlocks();

  std::unique_ptr<AudioReader> reader_;
  std::function<void()> onFinished_;
  BufferFilledHandler handler_;
  QTimer timer_;
  QElapsedTimer clock_;
  long long delivered_ = 0;
  bool finished_ = false;
  std::string lastError_;
};

}  // namespace kaz
