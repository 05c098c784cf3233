#pragma once
// ICaptureSource: a sound-card input that records 16-bit PCM and hands each
// filled buffer to its owner. The sound-card channel owns one and configures
// it before every start.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kaz {

class ICaptureSource {
 public:
  // Receives one filled buffer: size bytes of 16-bit little-endian PCM (a
  // stereo frame is 4 bytes, left sample first), always the whole configured
  // buffer. Return true to have the buffer re-queued at the device; false
  // takes it out of circulation. Runs on the window thread, one call at a
  // time, in the order the device filled the buffers; the data is valid only
  // during the call.
  using BufferFilledHandler = std::function<bool(const std::uint8_t* data, std::size_t size)>;
  // The input has gone away (the text says why, UTF-8) and is being tried
  // again by the source itself; and it records again. Run on the window
  // thread, once per outage each. Sources that cannot lose their input
  // never call them.
  using InputLostHandler = std::function<void(const std::string& reason)>;
  using InputBackHandler = std::function<void()>;
  // A Start that returned true could not open the input after all (the
  // text says why, UTF-8); the source is closed. Run on the window thread.
  // Sources that open within Start never call it.
  using StartFailedHandler = std::function<void(const std::string& reason)>;

  virtual ~ICaptureSource() = default;

  // Configuration, applied at the next Start.
  // Device number in the enumeration; -1 lets the sound server choose.
  virtual void SetWaveDevice(int device) = 0;
  // The server's name of the input, which takes precedence over the number
  // (see DeviceInfo::SourceName); empty: by number. Sources without named
  // inputs ignore it.
  virtual void SetSourceName(const std::string& name) { (void)name; }
  // Frames per second.
  virtual void SetFrameRate(int rate) = 0;
  // Two channels when true, one when false.
  virtual void SetStereo(bool stereo) = 0;
  // Bytes per delivered buffer.
  virtual void SetBufferSize(int bytes) = 0;
  // Set by the owner before the first Start.
  virtual void SetOnBufferFilled(BufferFilledHandler handler) = 0;
  virtual void SetOnInputLost(InputLostHandler handler) = 0;
  virtual void SetOnInputBack(InputBackHandler handler) = 0;
  virtual void SetOnStartFailed(StartFailedHandler handler) { (void)handler; }

  // Opens the device and starts recording. False on failure, with the reason
  // in LastError(); never throws. A source that reaches its input in the
  // background returns true at once and reports a failure later through
  // the start-failed handler (or a missing server as a lost input).
  virtual bool Start() = 0;
  // Text of the most recent failure (UTF-8).
  virtual std::string LastError() const = 0;
  // Ends a recording at once; buffers still queued are not delivered. Does
  // nothing when not recording.
  virtual void StopNow() = 0;
};

}  // namespace kaz
