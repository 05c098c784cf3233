#pragma once
// Message boxes on a terminal: a line on standard error. A command runs
// without asking, so a question is shown and answered with Cancel.
#include <ostream>

#include "common/message_box.h"

namespace kaz::cli {

class TerminalMessageBox final : public IMessageBox {
 public:
  explicit TerminalMessageBox(std::ostream& err) : err_(err) {}
  void ShowMessage(const std::string& text) override {
    err_ << "kaziderod-cli: " << text << "\n";
    ++shown_;
  }
  bool AskOkCancel(const std::string& text) override {
    err_ << "kaziderod-cli: " << text << " (Cancel)\n";
    return false;
  }
  // How many messages were shown; a command that showed one failed.
  int Shown() const { return shown_; }

 private:
  std::ostream& err_;
  int shown_ = 0;
};

}  // namespace kaz::cli
