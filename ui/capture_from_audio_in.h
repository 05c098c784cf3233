#pragma once
// CaptureFromAudioIn: the menu command "&Capture from audio in..." — the
// checks and the confirmation, a recording of channel 0 while the dialog
// "Generate fingerprint from audio in" shows, and on "S&ave && close" with a
// free name the fingerprint file written and loaded while the dialog is
// still open. A name that is taken (CaptureWorkflow::RefuseTakenName) or a
// file that cannot be written keeps the dialog and the recording; closing
// the dialog otherwise discards the keys, after the question whether to
// (CaptureDialog::DiscardQuestion) when there are any. The capture list is
// empty again when Run returns.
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
  // The dialog's hint line after a refused or failed save.
  static constexpr const char* kNameTakenHint = "This name is taken: enter another name.";
  static constexpr const char* kNotSavedHint = "Not saved: the recording is kept until it is saved or discarded.";

  // Shows the dialog modally and returns its result (QDialog::Accepted for
  // the save result); tests replace it to play the user.
  using DialogRunner = std::function<int(CaptureDialog& dialog)>;

  // workflow must outlive the object; channelActive tells whether the
  // channel records (LiveListening::ChannelActive); parent (may be null) is
  // the window the dialog belongs to. An empty runner means QDialog::exec.
  CaptureFromAudioIn(CaptureWorkflow& workflow, std::function<bool()> channelActive, QWidget* parent = nullptr,
                     DialogRunner runner = {});

  // MenuItemCapAudioInClick. Returns what was saved, or nullopt when the
  // checks refused or the dialog closed without a save.
  std::optional<CaptureWorkflow::Saved> Run();

 private:
  CaptureWorkflow& workflow_;
  std::function<bool()> channelActive_;
  QWidget* parent_;
  DialogRunner runner_;
};

}  // namespace kaz::ui
