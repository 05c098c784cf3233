#pragma once
// Writing a whole piece of text to a file in one go: the log file's lines and
// the exports of the activity list.
#include <string>
#include <string_view>

namespace kaz {

enum class TextFileMode {
  Append,   // creates a missing file, never truncates an existing one
  Replace,  // creates the file or truncates it
};

// Opens path, writes text and closes the file. Returns 0, or the errno value
// of an open that failed (nothing was written then), for the caller to report.
// An error while writing or closing throws std::system_error with the message
// `writeError`.
int WriteTextFile(const std::string& path, TextFileMode mode, std::string_view text, const std::string& writeError);

}  // namespace kaz
