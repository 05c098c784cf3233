#pragma once
// ReportFileError: the program's one way of telling the user that a file
// operation failed.
#include <string>

#include "common/activity_sink.h"
#include "common/clock.h"

namespace kaz {

// Posts "Error accessing <subject> \"<path>\"<reason>" (or, with an empty
// subject, "Error accessing \"<path>\"<reason>") as an error line (kind 4)
// with the clock's time, and returns errorCode. Does nothing for code 0, so
// a caller may pass the result of any file operation.
//
// errorCode is an errno value. The reason names the common causes:
//   ": Path not found"        ENOTDIR, or ENOENT when the file's folder is
//                             missing (a missing file in an existing folder
//                             has no reason)
//   ": Too many open files"   EMFILE, ENFILE
//   ": Access was denied"     EACCES, EPERM, EISDIR
//   ": Insufficient memory"   ENOMEM
//   ": Please close all applications that are accessing this file"
//                             EBUSY, ETXTBSY
// and is empty for every other code.
//
// Thread rules: as IActivitySink::PostActivity (any thread).
int ReportFileError(IActivitySink& activity, const IClock& clock, const std::string& path, const std::string& subject,
                    int errorCode);

}  // namespace kaz
