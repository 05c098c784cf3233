#pragma once
// Prints activity lines on a terminal as they reach the window thread.
// Information and history lines are results and go to standard output:
// "info: <text>", and "history: <date> <time>  <text>" with the entry's
// date and time as the activity list shows them. Attention and error lines
// go to standard error: "attention: <text>", and errors with the prefix of
// every error of the command, "kaziderod-cli <command>: <text>". The
// progress bar is cleared before each line and drawn again after it.
#include <ostream>
#include <string>

#include "app/activity_log.h"
#include "cli/terminal_wait_dialog.h"

namespace kaz::cli {

class TerminalActivityPrinter {
 public:
  // Prints every line that `log` adds from now on, until destroyed.
  // `errorPrefix` is "kaziderod-cli <command>: ". All references must
  // outlive the printer.
  TerminalActivityPrinter(ActivityLog& log, std::ostream& out, std::ostream& err, std::string errorPrefix,
                          TerminalWaitDialog& bar);
  ~TerminalActivityPrinter();
  TerminalActivityPrinter(const TerminalActivityPrinter&) = delete;
  TerminalActivityPrinter& operator=(const TerminalActivityPrinter&) = delete;

  static const char* KindName(ActivityKind kind);

 private:
  void Print(const ActivityLine& line);

  QMetaObject::Connection connection_;
  std::ostream& out_;
  std::ostream& err_;
  std::string errorPrefix_;
  TerminalWaitDialog& bar_;
};

}  // namespace kaz::cli
