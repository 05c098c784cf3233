/*
 * Reads a file through one descriptor, opened and checked by the constructor and closed by the
 * destructor. Seek just stores an offset, which Read passes to the system and advances.
 */
#include "audio/file_byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "audio/audio_errors.h"

namespace kaz {

FileByteSource::FileByteSource(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw FileOpenError(path.string(), std::error_code(errno, std::generic_category()));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // A directory opens fine read-only but is no file to read from.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw FileOpenError(path.string(), std::error_code(err, std::generic_category()));
  }
  // The destructor does not run when the constructor throws, so the failure path above closes fd
  // itself.
  fd_ = fd;
  size_ = static_cast<std::int64_t>(st.st_size);
}

FileByteSource::~FileByteSource() {
  if (fd_ >= 0) ::close(fd_);
}

void FileByteSource::Seek(std::int64_t position) {
  if (position < 0) throw StreamReadError();
  // Reads use pread at position_, so the descriptor's own offset is not used.
  position_ = position;
}

std::size_t FileByteSource::Read(void* dest, std::size_t count) {
  auto* out = static_cast<unsigned char*>(dest);
  std::size_t done = 0;
  while (done < count) {
    // A single call may return fewer bytes than asked before the end, hence the loop.
    const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position_));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw StreamReadError();
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    position_ += n;
  }
  return done;
}

}  // namespace kaz
