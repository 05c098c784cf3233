#include "ui/capture_from_audio_in.h"

#include <string>
#include <utility>

namespace kaz::ui {

CaptureFromAudioIn::CaptureFromAudioIn(CaptureWorkflow& workflow, std::function<bool()> channelActive,
                                       QWidget* parent, DialogRunner runner)
    : workflow_(workflow), channelActive_(std::move(channelActive)), parent_(parent), runner_(std::move(runner)) {
  if (!runner_) runner_ = [](CaptureDialog& dialog) { return dialog.exec(); };
}

std::optional<CaptureWorkflow::Saved> CaptureFromAudioIn::Run() {
  if (!workflow_.MayStart(channelActive_ && channelActive_())) return std::nullopt;

  std::shared_ptr<ICaptureRecording> recording = workflow_.StartRecording();
  int result = QDialog::Rejected;
  std::string name;
  {
    CaptureDialog dialog(workflow_.Recorder(), recording, parent_);
    try {
      result = runner_(dialog);
    } catch (...) {
      workflow_.StopRecording(recording);
      throw;
    }
    name = dialog.ClipName();
  }
  workflow_.StopRecording(recording);
  if (result != QDialog::Accepted || name.empty()) return std::nullopt;
  return workflow_.Save(std::move(recording), name);
}

}  // namespace kaz::ui
