#pragma once
// The "Please wait..." dialog of long work: a description, a progress bar and
// a Cancel button. Window thread only.
#include <string>

namespace kaz {

class IWaitDialog {
 public:
  virtual ~IWaitDialog() = default;
  // Shows the dialog with the description (UTF-8), progress 0, Cancel enabled
  // and not pressed.
  virtual void ShowWait(const std::string& text) = 0;
  // progress in 0..1. Gives the user interface a chance to process its events,
  // which is how a press of Cancel is noticed.
  virtual void SetProgress(double progress) = 0;
  virtual bool IsCancelled() const = 0;
  virtual void SetCancelEnabled(bool enabled) = 0;
  virtual bool IsShowing() const = 0;
  // Closes the dialog.
  virtual void DoneWait() = 0;
};

// Shows the dialog for the lifetime of the object and closes it on every way
// out of the work that showed it (or earlier, with Close).
class WaitDialogScope {
 public:
  WaitDialogScope(IWaitDialog& wait, const std::string& text) : wait_(wait) { wait_.ShowWait(text); }
  ~WaitDialogScope() { Close(); }
  WaitDialogScope(const WaitDialogScope&) = delete;
  WaitDialogScope& operator=(const WaitDialogScope&) = delete;
  void Close() {
    if (open_) wait_.DoneWait();
    open_ = false;
  }

 private:
  IWaitDialog& wait_;
  bool open_ = true;
};

}  // namespace kaz
