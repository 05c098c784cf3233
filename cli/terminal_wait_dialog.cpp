/*
 * Draws a one-line progress bar that is rewritten in place and reports Ctrl+C as a cancel. What is
 * on screen is tracked apart from whether a wait is running, so other output can wipe the bar and
 * bring it back.
 */
#include "cli/terminal_wait_dialog.h"

#include <QCoreApplication>
#include <algorithm>

#include "cli/interrupt.h"

namespace kaz::cli {

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

TerminalWaitDialog::TerminalWaitDialog(std::ostream& err, bool drawBar) : err_(err), drawBar_(drawBar) {}

void TerminalWaitDialog::ShowWait(const std::string& text) {
  ClearBar();
  showing_ = true;
  cancelEnabled_ = true;
  text_ = text;
  progress_ = 0;
  // A Ctrl+C pressed before the dialog showed still cancels: the flag is
  // not cleared here.
  Draw(true);
}

void TerminalWaitDialog::SetProgress(double progress) {
  progress_ = std::clamp(progress, 0.0, 1.0);
  Draw(false);
}

bool TerminalWaitDialog::IsCancelled() const { return showing_ && cancelEnabled_ && InterruptCatcher::Interrupted(); }

void TerminalWaitDialog::DoneWait() {
  ClearBar();
  showing_ = false;
}

void TerminalWaitDialog::ClearBar() {
  if (!barOnScreen_) return;
  // Returns to the line's start and erases to its end, leaving the cursor where the next text
  // begins.
  err_ << "\r\033[K" << std::flush;
  barOnScreen_ = false;
}

void TerminalWaitDialog::RedrawBar() {
  if (showing_) Draw(true);
}

void TerminalWaitDialog::Draw(bool force) {
  if (!drawBar_) return;
  const auto now = std::chrono::steady_clock::now();
  // Limits progress redraws to one per 100 ms, but a forced draw or a finished bar is never
  // skipped.
  if (!force && now - lastDraw_ < kRedrawInterval && progress_ < 1.0) return;
  lastDraw_ = now;
  // Rounds down: a progress of 0.55 fills 16 of the 30 cells.
  const int filled = static_cast<int>(progress_ * kBarWidth);
  barOnScreen_ = true;
  err_ << "\r\033[K[" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] "
       << static_cast<int>(progress_ * 100) << "% " << text_ << std::flush;
}

}  // namespace kaz::cli
