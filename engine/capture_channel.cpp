#include "engine/capture_channel.h"

#include <stdexcept>
#include <utility>

namespace kaz {

CaptureChannel::CaptureChannel(int number, int splitMode, std::string name, ChannelServices services,
                   std::unique_ptr<ICaptureSource> capture, IMessageBox& messages)
    : AudioChannel(number, splitMode, std::move(name), std::move(services)),
      capture_(std::move(capture)),
      messages_(messages) {
  if (!capture_) throw std::invalid_argument("CaptureChannel needs a capture source");
  capture_->SetOnBufferFilled(
      [this](const std::uint8_t* data, std::size_t size) { return StoreBuffer(data, size); });
  // The source tries again by itself; the channel stays on meanwhile. It
  // forgets what it was hearing, so that the song history closes the
  // current entry by its idle timeout and the audio after the outage is
  // not matched together with the audio before it.
  capture_->SetOnInputLost([this](const std::string& reason) {
    Services().activity.PostActivity(DisplayName() + ": Sound input lost: " + reason, ActivityKind::Error,
                                     Services().clock.Now());
    Reset();
  });
  // A source that opens in the background reports there what Start would
  // have returned.
  capture_->SetOnStartFailed([this](const std::string& reason) { messages_.ShowMessage(reason); });
  capture_->SetOnInputBack([this] {
    Services().activity.PostActivity(DisplayName() + ": Sound input back", ActivityKind::Information,
                                     Services().clock.Now());
  });
}

CaptureChannel::~CaptureChannel() {
  capture_->StopNow();
  // The handlers point at this channel, which is going away.
  capture_->SetOnBufferFilled(nullptr);
  capture_->SetOnInputLost(nullptr);
  capture_->SetOnInputBack(nullptr);
  capture_->SetOnStartFailed(nullptr);
}

void CaptureChannel::StartSource() {
  const bool compatibility = CompatibilityMode();
  const int factor = compatibility ? 2 : 1;
  capture_->SetWaveDevice(Device().DeviceID);
  capture_->SetSourceName(Device().SourceName);
  capture_->SetFrameRate(compatibility ? kCompatibilityRate : kNormalRate);
  const bool stereo = SplitMode() != 0;
  capture_->SetStereo(stereo);
  capture_->SetBufferSize((stereo ? kStereoBufferBytes : kMonoBufferBytes) * factor);
  if (!capture_->Start()) messages_.ShowMessage(capture_->LastError());
}

void CaptureChannel::StopSource() { capture_->StopNow(); }

}  // namespace kaz
