#include "store/write_file_replacing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "common/file_handle.h"
#include "store/store_errors.h"

namespace kaz {

namespace {

std::string SystemErrorText(int error) { return std::system_category().message(error); }

FileStreamError CreateError(const std::filesystem::path& file, int error) {
  return FileStreamError("Cannot create file \"" + file.string() + "\". " + SystemErrorText(error));
}

// Creates a new temporary file beside `file`; returns it open for writing.
FileHandle CreateTemporary(const std::filesystem::path& file, std::filesystem::path& temp) {
  std::random_device random;
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(random()));
    temp = file;
    temp += suffix;
    // "x": fail if it exists, so another writer's temporary is never taken over.
    FileHandle f(std::fopen(temp.c_str(), "wbxe"));
    if (f) return f;
    if (errno != EEXIST) throw CreateError(file, errno);
  }
  throw CreateError(file, EEXIST);
}

}  // namespace

void WriteFileReplacing(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::filesystem::path temp;
  FileHandle f = CreateTemporary(file, temp);
  // Any step failing leaves the target as it was; the temporary goes.
  auto failed = [&] {
    const int error = errno != 0 ? errno : EIO;
    std::remove(temp.c_str());
    return CreateError(file, error);
  };
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0 ||
      ::fsync(::fileno(f.get())) != 0) {
    const FileStreamError error = failed();
    f.reset();
    throw error;
  }
  errno = 0;
  if (std::fclose(f.release()) != 0) throw failed();
  if (std::rename(temp.c_str(), file.c_str()) != 0) throw failed();
}

}  // namespace kaz
