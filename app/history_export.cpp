#include "app/history_export.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "common/report_file_error.h"
#include "history/history_format.h"

namespace kaz {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

const char* HistoryExportTag(ActivityKind kind) {
  switch (kind) {
    case ActivityKind::Information:
      return "[INFORMATION]";
    case ActivityKind::Attention:
      return "[ATTENTION]";
    case ActivityKind::Error:
      return "[ERROR]";
    case ActivityKind::HistoryEntry:
      return "[ARROW]";
  }
  return "[]";
}

std::string HistoryExportLine(const ActivityLine& line) {
  return std::string(HistoryExportTag(line.kind)) + ";" + HistoryDateText(line.time) + " " +
         HistoryTimeText(line.time) + ";" + line.text;
}

bool WriteHistoryExport(const std::deque<ActivityLine>& lines, const std::string& path, IActivitySink& activity,
                        const IClock& clock) {
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    ReportFileError(activity, clock, path, "", errno != 0 ? errno : EIO);
    return false;
  }
  std::string text;
  for (const ActivityLine& line : lines) text += HistoryExportLine(line) + "\r\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  const int writeError = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    throw std::system_error(written ? errno : writeError, std::generic_category(),
                            "Error writing \"" + path + "\"");
  }
  return true;
}

}  // namespace kaz
