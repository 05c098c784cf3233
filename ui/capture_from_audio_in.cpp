#include "ui/capture_from_audio_in.h"

#include <exception>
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
  std::optional<CaptureWorkflow::Saved> saved;
  CaptureDialog::Handlers handlers;
  // Saved while the dialog is open: a name that is taken, or a file that
  // cannot be written, leaves the dialog and the recording for another try.
  handlers.save = [&](const std::string& name) -> QString {
    // Runs from the button's click: nothing may leave it.
    try {
      if (workflow_.RefuseTakenName(name)) return QString::fromLatin1(kNameTakenHint);
      saved = workflow_.Save(recording, name);
    } catch (const std::exception& e) {
      workflow_.Messages().ShowMessage(e.what());
    }
    return saved ? QString() : QString::fromLatin1(kNotSavedHint);
  };
  handlers.ask = [this](const QString& question) { return workflow_.Messages().AskOkCancel(question.toStdString()); };
  {
    CaptureDialog dialog(workflow_.Recorder(), recording, parent_, std::move(handlers));
    try {
      runner_(dialog);
    } catch (...) {
      workflow_.StopRecording(recording);
      throw;
    }
  }
  // Anything but a save discards the keys.
  workflow_.StopRecording(recording);
  return saved;
}

}  // namespace kaz::ui
