#pragma once
// A wait dialog that records what it was asked to show and can play a user who
// presses Cancel after a number of progress updates.
#include <functional>
#include <string>
#include <vector>

#include "common/iwait_dialog.h"

namespace kaz::test {

class FakeWaitDialog : public IWaitDialog {
 public:
  void ShowWait(const std::string& text) override {
    shownTexts.push_back(text);
    showing = true;
    cancelled = false;
    cancelEnabled = true;
    progressCalls = 0;
    if (onShow) onShow(text);
  }
  void SetProgress(double progress) override {
    progressValues.push_back(progress);
    ++progressCalls;
    if (cancelAfterProgressCalls >= 0 && progressCalls >= cancelAfterProgressCalls && cancelEnabled) cancelled = true;
  }
  bool IsCancelled() const override { return cancelled; }
  void SetCancelEnabled(bool enabled) override {
    cancelEnabled = enabled;
    cancelEnabledHistory.push_back(enabled);
  }
  bool IsShowing() const override { return showing; }
  void DoneWait() override {
    showing = false;
    ++doneCount;
  }

  // Cancel is pressed during the Nth SetProgress call after ShowWait (when the
  // button is enabled); negative means never.
  int cancelAfterProgressCalls = -1;
  // Called at the end of every ShowWait, e.g. to look at the caller's state.
  std::function<void(const std::string&)> onShow;

  std::vector<std::string> shownTexts;
  std::vector<double> progressValues;
  std::vector<bool> cancelEnabledHistory;
  int progressCalls = 0;
  int doneCount = 0;
  bool showing = false;
  bool cancelled = false;
  bool cancelEnabled = true;
};

}  // namespace kaz::test
