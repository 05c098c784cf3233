#pragma once
// The history export ("&Save history as..."): one line per activity line,
// oldest first, as
//   <tag>;<date> <time>;<text>
// with the tag of the line's kind ("[INFORMATION]", "[ATTENTION]",
// "[ERROR]", "[ARROW]" for history entries) and the date and time as the
// activity list shows them. Lines end in CR LF; nothing is quoted.
#include <deque>
#include <string>

#include "app/activity_line.h"
#include "common/activity_sink.h"
#include "common/clock.h"

namespace kaz {

const char* HistoryExportTag(ActivityKind kind);
std::string HistoryExportLine(const ActivityLine& line);

// Creates (or truncates) the file at path and writes the lines. A file that
// cannot be created is reported through ReportFileError without a subject
// and false is returned; an error while writing throws std::system_error.
bool WriteHistoryExport(const std::deque<ActivityLine>& lines, const std::string& path, IActivitySink& activity,
                        const IClock& clock);

}  // namespace kaz
