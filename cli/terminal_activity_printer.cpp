#include "cli/terminal_activity_printer.h"

#include "history/history_format.h"

namespace kaz::cli {

TerminalActivityPrinter::TerminalActivityPrinter(ActivityLog& log, std::ostream& out) : out_(out) {
  connection_ = QObject::connect(&log, &ActivityLog::lineAdded, [this](const ActivityLine& line) {
    out_ << KindName(line.kind) << ": ";
    if (line.kind == ActivityKind::HistoryEntry) {
      out_ << HistoryDateText(line.time) << " " << HistoryTimeText(line.time) << "  ";
    }
    out_ << line.text << "\n" << std::flush;
  });
}

TerminalActivityPrinter::~TerminalActivityPrinter() { QObject::disconnect(connection_); }

const char* TerminalActivityPrinter::KindName(ActivityKind kind) {
  switch (kind) {
    case ActivityKind::Information:
      return "info";
    case ActivityKind::Attention:
      return "attention";
    case ActivityKind::Error:
      return "error";
    case ActivityKind::HistoryEntry:
      return "history";
  }
  return "activity";
}

}  // namespace kaz::cli
