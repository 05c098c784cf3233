#pragma once
// Stand-ins for a channel's neighbours: the engine, the capture source and
// the song history, plus a helper that builds capture buffers.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio_channel.h"
#include "engine/capture_source.h"
#include "engine/channel_engine.h"
#include "engine/channel_history.h"

namespace kaz::test {

class StubChannelEngine : public IChannelEngine {
 public:
  RecursiveMutex& EngineLock() override { return lock; }
  bool PauseAcknowledged() const override { return acknowledged; }
  void SlotStored() override { ++slotsStored; }

  RecursiveMutex lock;
  bool acknowledged = false;
  int slotsStored = 0;
};

class FakeCaptureSource : public ICaptureSource {
 public:
  void SetWaveDevice(int device) override { waveDevice = device; }
  void SetFrameRate(int rate) override { frameRate = rate; }
  void SetStereo(bool value) override { stereo = value; }
  void SetBufferSize(int bytes) override { bufferSize = bytes; }
  void SetOnBufferFilled(BufferFilledHandler h) override { handler = std::move(h); }
  void SetOnInputLost(InputLostHandler h) override { lostHandler = std::move(h); }
  void SetOnInputBack(InputBackHandler h) override { backHandler = std::move(h); }
  bool Start() override {
    ++starts;
    return startSucceeds;
  }
  std::string LastError() const override { return lastError; }
  void StopNow() override { ++stops; }

  // Hands a buffer to the owner as the device would.
  bool Deliver(const std::vector<std::uint8_t>& buffer) { return handler(buffer.data(), buffer.size()); }

  int waveDevice = -2;
  int frameRate = 0;
  bool stereo = false;
  int bufferSize = 0;
  bool startSucceeds = true;
  std::string lastError;
  int starts = 0;
  int stops = 0;
  BufferFilledHandler handler;
  InputLostHandler lostHandler;
  InputBackHandler backHandler;
};

// Records the history calls in order, e.g. "Flush 0", "Step 0".
class RecordingHistory : public IChannelHistory {
 public:
  void Step(int channel) override { calls.push_back("Step " + std::to_string(channel)); }
  void Flush(int channel) override { calls.push_back("Flush " + std::to_string(channel)); }

  std::vector<std::string> calls;
};

// A channel without a capture: its source does nothing, or throws on start
// when told to.
class ScriptedChannel : public AudioChannel {
 public:
  using AudioChannel::AudioChannel;
  void StartSource() override {
    ++starts;
    if (failStart) throw std::runtime_error("no device");
  }
  void StopSource() override { ++stops; }
  // The tests lay out rings by hand.
  using AudioChannel::MarkActive;
  using AudioChannel::MutableSamples;
  using AudioChannel::SetReadSlot;
  using AudioChannel::SetSlotTime;

  bool failStart = false;
  int starts = 0;
  int stops = 0;
};

// Little-endian 16-bit samples, the byte layout of a capture buffer.
inline std::vector<std::uint8_t> PcmBytes(const std::vector<int>& samples) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (int s : samples) {
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return bytes;
}

// A buffer of `bytes` bytes whose samples all have the value `value`.
inline std::vector<std::uint8_t> FilledBuffer(std::size_t bytes, int value) {
  return PcmBytes(std::vector<int>(bytes / 2, value));
}

}  // namespace kaz::test
