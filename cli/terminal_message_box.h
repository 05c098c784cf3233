#pragma once
// Message boxes on a terminal: a line on standard error with the prefix of
// every error of the command, "kaziderod-cli <command>: ". A command runs
// without asking, so a question is shown and answered with Cancel.
#include <ostream>
#include <string>

#include "cli/terminal_wait_dialog.h"
#include "common/message_box.h"

namespace kaz::cli {

class TerminalMessageBox final : public IMessageBox {
 public:
  // `bar` is cleared before a message and drawn again after it. Both
  // references must outlive the message box.
  TerminalMessageBox(std::ostream& err, std::string prefix, TerminalWaitDialog& bar)
      : err_(err), prefix_(std::move(prefix)), bar_(bar) {}
  void ShowMessage(const std::string& text) override {
    Write(text);
    ++shown_;
  }
  bool AskOkCancel(const std::string& text) override {
    Write(text + " (Cancel)");
    return false;
  }
  // How many messages were shown; a command that showed one failed.
  int Shown() const { return shown_; }

 private:
  void Write(const std::string& text) {
    bar_.ClearBar();
    err_ << prefix_ << text << "\n" << std::flush;
    bar_.RedrawBar();
  }

  std::ostream& err_;
  std::string prefix_;
  TerminalWaitDialog& bar_;
  int shown_ = 0;
};

}  // namespace kaz::cli
