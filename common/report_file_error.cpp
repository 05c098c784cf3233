#include "common/report_file_error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kaz {
namespace {

std::string Reason(const std::string& path, int errorCode) {
  switch (errorCode) {
    case ENOTDIR:
      return ": Path not found";
    case ENOENT: {
      // The system says "no such file" for a missing file and for a missing
      // folder alike; only the latter is a path that was not found.
      const std::filesystem::path folder = std::filesystem::path(path).parent_path();
      std::error_code ignored;
      if (!folder.empty() && !std::filesystem::is_directory(folder, ignored)) return ": Path not found";
      return {};
    }
    case EMFILE:
    case ENFILE:
      return ": Too many open files";
    case EACCES:
    case EPERM:
    case EISDIR:
      return ": Access was denied";
    case ENOMEM:
      return ": Insufficient memory";
    case EBUSY:
    case ETXTBSY:
      return ": Please close all applications that are accessing this file";
    default:
      return {};
  }
}

}  // namespace

int ReportFileError(IActivitySink& activity, const IClock& clock, const std::string& path, const std::string& subject,
                    int errorCode) {
  if (errorCode == 0) return 0;
  std::string text = "Error accessing ";
  if (!subject.empty()) text += subject + " ";
  text += "\"" + path + "\"" + Reason(path, errorCode);
  activity.PostActivity(text, ActivityKind::Error, clock.Now());
  return errorCode;
}

}  // namespace kaz
