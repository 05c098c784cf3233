/*
 * Turns each line the activity log announces into terminal output: the constructor hooks Print to
 * the log's signal, and Print picks stream and layout by kind, taking its label from KindName
 * except for errors.
 */
#include "cli/terminal_activity_printer.h"

#include "history/history_format.h"

namespace kaz::cli {

TerminalActivityPrinter::TerminalActivityPrinter(ActivityLog& log, std::ostream& out, std::ostream& err,
                                                 std::string errorPrefix, TerminalWaitDialog& bar)
    : out_(out), err_(err), errorPrefix_(std::move(errorPrefix)), bar_(bar) {
  // Without a context object the lambda runs directly in the thread that emits lineAdded, and Qt
  // cannot tie the connection to this printer's lifetime.
  connection_ = QObject::connect(&log, &ActivityLog::lineAdded, [this](const ActivityLine& line) { Print(line); });
}

// The lambda holds `this`, so a line added after destruction would otherwise call Print on a dead
// object.
TerminalActivityPrinter::~TerminalActivityPrinter() { QObject::disconnect(connection_); }

void TerminalActivityPrinter::Print(const ActivityLine& line) {
  bar_.ClearBar();
  switch (line.kind) {
    case ActivityKind::Discovery:
    case ActivityKind::Information:
      out_ << KindName(line.kind) << ": " << line.text << "\n" << std::flush;
      break;
    case ActivityKind::HistoryEntry:
      out_ << KindName(line.kind) << ": " << HistoryDateText(line.time) << " " << HistoryTimeText(line.time) << "  "
           << line.text << "\n"
           << std::flush;
      break;
    case ActivityKind::Attention:
      err_ << KindName(line.kind) << ": " << line.text << "\n" << std::flush;
      break;
    case ActivityKind::Error:
      err_ << errorPrefix_ << line.text << "\n" << std::flush;
      break;
  }
  // Each case flushes first, so buffered text cannot land after the redrawn bar.
  bar_.RedrawBar();
}

const char* TerminalActivityPrinter::KindName(ActivityKind kind) {
  switch (kind) {
    case ActivityKind::Discovery:
      return "discovery";
    case ActivityKind::Information:
      return "info";
    case ActivityKind::Attention:
      return "attention";
    case ActivityKind::Error:
      return "error";
    case ActivityKind::HistoryEntry:
      return "history";
  }
  // Reached only by a value outside the cases above; Print writes no line for one.
  return "activity";
}

}  // namespace kaz::cli
