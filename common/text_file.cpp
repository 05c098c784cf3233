/*
 * Opens, writes and closes a file in a single call, and reports the error of whichever step failed
 * first.
 */
#include "common/text_file.h"

#include <cerrno>
#include <system_error>

#include "common/file_handle.h"

namespace kaz {

int WriteTextFile(const std::string& path, TextFileMode mode, std::string_view text, const std::string& writeError) {
  errno = 0;
  FileHandle file(std::fopen(path.c_str(), mode == TextFileMode::Append ? "ab" : "wb"));
  // EIO stands in when errno was left at 0, so a failed open never looks like success.
  if (!file) return errno != 0 ? errno : EIO;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Saved now because fclose may change errno.
  const int writeErrno = errno;
  // Buffered text may reach the file only here, and FileHandle's own closer would drop the result.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) throw std::system_error(written ? errno : writeErrno, std::generic_category(), writeError);
  return 0;
}

}  // namespace kaz
