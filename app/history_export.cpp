/*
 * Builds the whole export in memory, each activity line becoming one row through the tag and line
 * functions, and only then writes it in a single call.
 */
#include "app/history_export.h"

#include "common/report_file_error.h"
#include "common/text_file.h"
#include "history/history_format.h"

namespace kaz {

const char* HistoryExportTag(ActivityKind kind) {
  switch (kind) {
    case ActivityKind::Discovery:
      return "[DISCOVERY]";
    case ActivityKind::Information:
      return "[INFORMATION]";
    case ActivityKind::Attention:
      return "[ATTENTION]";
    case ActivityKind::Error:
      return "[ERROR]";
    case ActivityKind::HistoryEntry:
      return "[ARROW]";
  }
  // Reached only by a value outside the cases above, so such a row still gets a tag field.
  return "[]";
}

std::string HistoryExportLine(const ActivityLine& line) {
  // The tag becomes a std::string first because + cannot join two char pointers.
  return std::string(HistoryExportTag(line.kind)) + ";" + HistoryDateText(line.time) + " " +
         HistoryTimeText(line.time) + ";" + line.text;
}

bool WriteHistoryExport(const std::deque<ActivityLine>& lines, const std::string& path, IActivitySink& activity,
                        const IClock& clock) {
  std::string text;
  for (const ActivityLine& line : lines) text += HistoryExportLine(line) + "\r\n";
  // An empty history still gets here with empty text, replacing an earlier export.
  const int openError = WriteTextFile(path, TextFileMode::Replace, text, "Error writing \"" + path + "\"");
  if (openError == 0) return true;
  ReportFileError(activity, clock, path, "", openError);
  return false;
}

}  // namespace kaz
