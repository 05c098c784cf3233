#pragma once
// A capture source that opens nothing and delivers nothing: the channel's
// source while a recording is fed into it by the scanner.
#include "engine/capture_source.h"

namespace kaz {

class IdleCaptureSource final : public ICaptureSource {
 public:
  void SetWaveDevice(int) override {}
  void SetFrameRate(int) override {}
  void SetStereo(bool) override {}
  void SetBufferSize(int) override {}
  void SetOnBufferFilled(BufferFilledHandler) override {}
  void SetOnInputLost(InputLostHandler) override {}
  void SetOnInputBack(InputBackHandler) override {}
  bool Start() override { return true; }
  std::string LastError() const override { return {}; }
  void StopNow() override {}
};

}  // namespace kaz
