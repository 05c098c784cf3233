#pragma once
// A source mixer that keeps its controls in memory, records every write and
// reports changes when the test says so.
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/source_mixer.h"

namespace kaz::test {

// What the fake mixer holds and what happened to it; shared with the test
// so that it survives the mixer, which the dialog owns and destroys.
struct FakeMixerState {
  SourceMixerState controls;
  std::vector<std::vector<std::int64_t>> volumeWrites;
  std::vector<bool> muteWrites;
  std::vector<std::string> portWrites;
  ISourceMixer::ChangeHandler handler;
  std::vector<std::string> openedSources;  // the source of every opening
  bool open = false;
  // Counted on the mixer dialog's worker thread, watched by the test's.
  std::atomic<int> reads{0};
  // Failures to simulate.
  bool failReads = false;
  bool refuseWrites = false;
  bool failWrites = false;

  int Writes() const {
    return static_cast<int>(volumeWrites.size() + muteWrites.size() + portWrites.size());
  }
  // Someone else changed the source: the mixer reports it.
  void ReportChange() const {
    if (handler) handler();
  }
};

class FakeSourceMixer : public ISourceMixer {
 public:
  explicit FakeSourceMixer(std::shared_ptr<FakeMixerState> state) : state_(std::move(state)) { state_->open = true; }
  ~FakeSourceMixer() override {
    state_->open = false;
    state_->handler = nullptr;
  }

  SourceMixerState Read() override {
    ++state_->reads;
    if (state_->failReads) throw PulseError("read failed");
    return state_->controls;
  }
  void SetVolumes(const std::vector<std::int64_t>& volumes) override {
    Check();
    state_->volumeWrites.push_back(volumes);
    state_->controls.Volumes = volumes;
  }
  void SetMute(bool muted) override {
    Check();
    state_->muteWrites.push_back(muted);
    state_->controls.Muted = muted;
  }
  void SetActivePort(const std::string& port) override {
    Check();
    state_->portWrites.push_back(port);
    state_->controls.ActivePort = port;
  }
  void SetOnChange(ChangeHandler handler) override { state_->handler = std::move(handler); }

 private:
  void Check() const {
    if (state_->refuseWrites) throw MixerRefusedError("refused");
    if (state_->failWrites) throw PulseError("connection lost");
  }

  std::shared_ptr<FakeMixerState> state_;
};

}  // namespace kaz::test
