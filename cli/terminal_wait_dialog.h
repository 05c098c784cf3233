#pragma once
// The "Please wait..." dialog on a terminal: the description and a progress
// bar on standard error when it is a terminal (nothing otherwise); Ctrl+C
// stands for the Cancel button. The bar is drawn on a line of its own, the
// last one on the terminal.
#include <chrono>
#include <ostream>
#include <string>

#include "common/iwait_dialog.h"

namespace kaz::cli {

class TerminalWaitDialog final : public IWaitDialog {
 public:
  // `err` receives the bar; `drawBar` is whether it is a terminal.
  TerminalWaitDialog(std::ostream& err, bool drawBar);

  void ShowWait(const std::string& text) override;
  void SetProgress(double progress) override;
  bool IsCancelled() const override;
  void SetCancelEnabled(bool enabled) override { cancelEnabled_ = enabled; }
  bool IsShowing() const override { return showing_; }
  void DoneWait() override;

  // Every other line written to the terminal while the bar shows goes
  // between these two: the bar is wiped from its line first and drawn again
  // below the new line, so the two never share a line.
  void ClearBar();
  void RedrawBar();

 private:
  void Draw(bool force);

  std::ostream& err_;
  bool drawBar_;
  bool showing_ = false;
  bool barOnScreen_ = false;  // the bar's line holds the bar now
  bool cancelEnabled_ = true;
  std::string text_;
  double progress_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace kaz::cli
