#pragma once
// A recording: a fingerprint under construction bound to the channel it
// listens to, with an active flag. The capture workflow keeps a list of
// them; the engine thread appends the channel's new keys to every active
// recording of that channel.
//
// Shared as std::shared_ptr<ICaptureRecording> (thread-safe count) between the
// capture list and the dialog. The active flag is read by the engine thread
// and cleared by the window thread without a lock, so it is atomic. The
// fingerprint and the channel index are set only before the recording joins
// the capture list (or while the engine is paused).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "store/ifingerprint.h"

namespace kaz {

class ICaptureRecording {
 public:
  virtual ~ICaptureRecording() = default;

  virtual void Deactivate() = 0;  // active := 0
  virtual void Activate() = 0;    // active := 1
  // Clears the keys of the fingerprint, keeping its header.
  virtual void ClearKeys() = 0;
  // The fingerprint being filled; never null.
  virtual std::shared_ptr<IFingerprint> Fingerprint() const = 0;
  // Precondition: fingerprint is not null.
  virtual void SetFingerprint(std::shared_ptr<IFingerprint> fingerprint) = 0;
  virtual int ChannelIndex() const = 0;
  virtual void SetChannelIndex(int channelIndex) = 0;
  virtual std::uint8_t IsActive() const = 0;
  virtual void SetActive(std::uint8_t active) = 0;
};

class CaptureRecording : public ICaptureRecording {
 public:
  // A new empty fingerprint (block storage) named `name` (UTF-8, kept as
  // IFingerprint::SetName keeps it); channel 0, inactive.
  explicit CaptureRecording(std::string_view name);

  void Deactivate() override;
  void Activate() override;
  void ClearKeys() override;
  std::shared_ptr<IFingerprint> Fingerprint() const override { return fingerprint_; }
  void SetFingerprint(std::shared_ptr<IFingerprint> fingerprint) override;
  int ChannelIndex() const override { return channelIndex_; }
  void SetChannelIndex(int channelIndex) override { channelIndex_ = channelIndex; }
  std::uint8_t IsActive() const override;
  void SetActive(std::uint8_t active) override;

 private:
  std::shared_ptr<IFingerprint> fingerprint_;
  int channelIndex_ = 0;
  std::atomic<std::uint8_t> active_{0};
};

}  // namespace kaz
