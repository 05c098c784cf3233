#pragma once
// AudioIn: records PCM audio from a sound input of the sound server and
// hands every filled buffer to its owner.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/buffer_delivery.h"

namespace kaz {

// Keeps a ring of 2..4 buffers "at the device": the sound server's event
// thread fills them one after the other with what the input records, and
// every full buffer travels through the IBufferDelivery to the owner's
// thread, where OnBufferFilled receives it. A buffer returns to the device
// when the handler says so. StopNow ends a recording at once;
// StopWhenDrained lets the buffers still at the device fill up without
// delivering them and closes the device when the last one is back.
//
// Recording goes through the PulseAudio client library (also served by
// PipeWire): a record stream in the configured format (8-bit unsigned or
// 16-bit signed little-endian PCM, 1 or 2 channels, any rate the server
// accepts; the server converts) with fragments of BufferSize bytes. When
// all buffers are with the owner, what the input records meanwhile is lost,
// as with a sound card whose queue has run dry.
//
// Losing the input: when the sound server goes away, or ends the stream (its
// source was removed, say), the component reports it once through OnLost
// with the server's reason and keeps the device open: a background thread
// tries every 2 seconds to open the same input again (the default entry:
// whatever the server's default source is then; a numbered device: the
// source it opened, found again by the server's name, whatever its number
// is now). When it records again, OnBack follows and the buffers flow as
// after a Start. Audio of the outage is lost; nothing is repeated while the
// component waits, and StopNow (or StopWhenDrained, or the destructor) ends
// the wait at once. A suspended source, a cork requested by the server and
// a move of the stream to another source (by the user, in a mixer) are no
// losses: the stream stays, and follows the move.
//
// Device numbers: -1 is the server's default input; 0, 1, ... are the
// server's sources in the order DeviceList lists them (by the server's
// index, monitors of outputs included). The number is looked up again at
// every Start. A source name (SetSourceName) takes precedence over the
// number: numbers move when an earlier source goes away, names do not. The
// name is the server's name of the source; failing that, the last source
// described by it, or the source of that number, is taken (a device that
// could not be looked up before because no server answered).
//
// Starting in the background (StartInBackground, what the program does):
// the component opens at once as far as it can without the server and
// reaches the server on its background thread, so that the owner's thread
// never waits for it. When no server answers, this is handled like a lost
// input: OnLost once with the reason ("Cannot connect to the sound server:
// ..."), a new attempt every 2 seconds (a named source is looked up when the
// server answers, and waited for while the server does not have it yet),
// OnBack when it records. Any other failure of that first
// opening (the source does not exist or cannot be opened) closes the device
// and arrives through OnFailed with the texts Start would have given.
//
// Thread rules: construct, configure, start, stop and destroy the component
// on one thread, the owner's thread, which is the thread that runs the
// delivery's tasks; all events run there, one at a time, in the order the
// buffers were filled. The delivery must outlive the component.
//
// Failures: no exception leaves the component. Start returns false and
// LastError holds the reason: the component's own texts ("Wave Input device
// is already open", "Error allocating wave buffer memory", "Error starting
// wave record: " + the server's reason) or the texts of the sound server
// connection ("Cannot connect to the sound server: ...", "Sound input device
// <n> does not exist", "Cannot open the sound input ...").
//
// How the buffers cross threads: the server's event thread is not a
// real-time thread, but it should still do little. The component prepares
// each buffer's delivery task on the owner's thread when it queues the
// buffer; the event thread copies the audio into the buffer, takes the
// prepared task under a short mutex and hands it to Deliver, allocating
// nothing itself (the delivery's own queue may).
class AudioIn {
 public:
  // Receives one filled buffer: size bytes of PCM in the configured format,
  // always the whole buffer. Return true to have the buffer queued again;
  // false takes it out of circulation. The data is valid during the call
  // only. A handler that throws counts as false; its message becomes the
  // last error.
  using BufferEvent = std::function<bool(const std::uint8_t* data, std::size_t size)>;
  using NotifyEvent = std::function<void()>;
  // The input was lost; the text is the server's reason (UTF-8).
  using LostEvent = std::function<void(const std::string& reason)>;

  static constexpr int kMinBufferSize = 512;
  static constexpr int kMinBuffers = 2;
  static constexpr int kMaxBuffers = 4;

  // Initial values: BufferSize 8192, NumBuffers 4, FrameRate 22050, mono,
  // 16 bits, WaveDevice -1. Allocates the buffers.
  explicit AudioIn(IBufferDelivery& delivery);
  // Stops a running recording at once (StopNow); events still on their way
  // are dropped.
  ~AudioIn();
  AudioIn(const AudioIn&) = delete;
  AudioIn& operator=(const AudioIn&) = delete;

  // Configuration. A change made while the device is open applies from the
  // next Start.
  // Bytes per buffer actually used: the requested size rounded down to
  // whole frames. Setting stores max(bytes, 512) as the requested size and
  // allocates NumBuffers new buffers.
  int BufferSize() const;
  void SetBufferSize(int bytes);
  // Clamped to 2..4.
  int NumBuffers() const;
  void SetNumBuffers(int count);
  // Frames per second; any value is stored, the server judges it at Start.
  int FrameRate() const;
  void SetFrameRate(int rate);
  // Two channels when true (a frame is left sample, then right), one when false.
  bool Stereo() const;
  void SetStereo(bool stereo);
  // Bits per sample: below 8 gives 8, 8 stays 8, above 8 gives 16.
  std::uint16_t Quantization() const;
  void SetQuantization(std::uint16_t bits);
  // -1 (default input) or a device number, see above.
  int WaveDevice() const;
  void SetWaveDevice(int device);
  // The source to record by name, see above; empty: by WaveDevice.
  const std::string& SourceName() const;
  void SetSourceName(const std::string& name);
  // Derived from the format: bytes per frame and per second.
  int BlockAlign() const;
  std::int64_t AvgBytesPerSec() const;

  // Events, run on the owner's thread. OnStart follows a successful Start,
  // OnStop the closing of the device.
  void SetOnBufferFilled(BufferEvent handler);
  void SetOnStart(NotifyEvent handler);
  void SetOnStop(NotifyEvent handler);
  // The input was lost (see above) and is back.
  void SetOnLost(LostEvent handler);
  void SetOnBack(NotifyEvent handler);
  // A start in the background failed; the text is also the last error. The
  // device is closed when it runs.
  void SetOnFailed(LostEvent handler);

  // Opens the device and starts recording. False on failure, with the
  // reason in LastError().
  bool Start();
  // Starts without waiting for the sound server (see above). False only for
  // the failures found without it ("Wave Input device is already open",
  // "Error allocating wave buffer memory"); the device counts as open from
  // here, OnStart follows when it records.
  bool StartInBackground();
  // Ends a recording at once; buffers at the device and buffers on their
  // way to the owner are not delivered. Does nothing when the device is
  // closed.
  void StopNow();
  // Stops delivering and re-queuing; the device closes when the buffers
  // still at it have come back. Does nothing when the device is closed.
  void StopWhenDrained();
  // Text of the most recent failure; empty before the first.
  std::string LastError() const;

  // True from a successful Start until the device is closed.
  bool DeviceOpen() const;
  // True while recording: from a successful Start until a stop or until no
  // buffer is left at the device; false while the input is away.
  bool Recording() const;
  // True from the loss of the input until it is back or the device closes;
  // the device counts as open meanwhile.
  bool WaitingForInput() const;
  // Buffers at the device or on their way to the owner.
  int QueuedCount() const;

 private:
  class SharedState;
  std::shared_ptr<SharedState> state_;
};

}  // namespace kaz
