#pragma once
// Prints activity lines on a terminal as they reach the window thread:
// "<kind>: <text>", the kind being info, attention, error or history. A
// history entry also shows its date and time as the activity list does:
// "history: <date> <time>  <text>".
#include <ostream>

#include "app/activity_log.h"

namespace kaz::cli {

class TerminalActivityPrinter {
 public:
  // Prints every line that `log` adds from now on, until destroyed.
  TerminalActivityPrinter(ActivityLog& log, std::ostream& out);
  ~TerminalActivityPrinter();
  TerminalActivityPrinter(const TerminalActivityPrinter&) = delete;
  TerminalActivityPrinter& operator=(const TerminalActivityPrinter&) = delete;

  static const char* KindName(ActivityKind kind);

 private:
  QMetaObject::Connection connection_;
  std::ostream& out_;
};

}  // namespace kaz::cli
