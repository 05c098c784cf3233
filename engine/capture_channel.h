#pragma once
// CaptureChannel: a channel that listens to a sound-card input through its own
// capture source.
#include <memory>
#include <string>

#include "common/message_box.h"
#include "engine/audio_channel.h"
#include "engine/capture_source.h"

namespace kaz {

class CaptureChannel : public AudioChannel {
 public:
  // Frame rates and buffer sizes of the capture: every buffer carries 4096
  // frames at the normal rate or 8192 at the compatibility rate, so that each
  // becomes exactly one slot.
  static constexpr int kNormalRate = 11025;
  static constexpr int kCompatibilityRate = 22050;
  static constexpr int kMonoBufferBytes = 8192;
  static constexpr int kStereoBufferBytes = 16384;

  // Takes ownership of capture (not null) and routes its buffers to
  // StoreBuffer. messages shows a capture that cannot start; it must outlive
  // the channel.
  CaptureChannel(int number, int splitMode, std::string name, ChannelServices services,
           std::unique_ptr<ICaptureSource> capture, IMessageBox& messages);
  // Stops the capture.
  ~CaptureChannel() override;

  // Configures the capture for Device, SplitMode and the compatibility mode
  // and starts it (the device by its server name when it has one). A start
  // that fails, at once or when a source that opens in the background gets
  // its answer, shows the capture's error text in a message box; the
  // channel still counts as on then, receiving no audio.
  // A source that loses its input later reports "<name>: Sound input lost:
  // <reason>" (kind 4) and resets the channel; when it records again,
  // "<name>: Sound input back" (kind 2). The channel stays on throughout.
  void StartSource() override;
  void StopSource() override;

  ICaptureSource& Capture() { return *capture_; }

 private:
  std::unique_ptr<ICaptureSource> capture_;
  IMessageBox& messages_;
};

}  // namespace kaz
