#pragma once
// CaptureFromAudioIn: the menu command "&Capture from audio in..." — the
// checks and the confirmation, a recording of channel 0 while the dialog
// "Generate fingerprint from audio in" shows, and on "S&ave && close" with a
// name the fingerprint file written and loaded. Anything else discards the
// keys. The capture list is empty again when Run returns.
//
// Window thread only.
#include <QWidget>
#include <functional>
#include <optional>

#include "app/capture_workflow.h"
#include "ui/capture_dialog.h"

namespace kaz::ui {

class CaptureFromAudioIn {
 public:
  // Shows the dialog modally and returns its result (QDialog::Accepted for
  // the save result); tests replace it to play the user.
  using DialogRunner = std::function<int(CaptureDialog& dialog)>;

  // workflow must outlive the object; channelActive tells whether the
  // channel records (LiveListening::ChannelActive); parent (may be null) is
  // the window the dialog belongs to. An empty runner means QDialog::exec.
  CaptureFromAudioIn(CaptureWorkflow& workflow, std::function<bool()> channelActive, QWidget* parent = nullptr,
                     DialogRunner runner = {});

  // MenuItemCapAudioInClick. Returns what was saved, or nullopt when the
  // checks refused, the user cancelled, the name was empty or the file
  // could not be written (which a message box has shown).
  std::optional<CaptureWorkflow::Saved> Run();

 private:
  CaptureWorkflow& workflow_;
  std::function<bool()> channelActive_;
  QWidget* parent_;
  DialogRunner runner_;
};

}  // namespace kaz::ui
