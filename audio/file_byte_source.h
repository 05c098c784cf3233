#pragma once
// A file opened read-only as a byte source.
#include <cstdint>
#include <filesystem>

#include "audio/byte_source.h"

namespace kaz {

// Owns one read-only file descriptor for its lifetime. The size is taken at
// open; a file that grows or shrinks meanwhile is read as far as it goes.
// Other programs are not kept from writing to the file (POSIX has no
// mandatory share modes).
class FileByteSource final : public ByteSource {
 public:
  // Raises FileOpenError (message naming the file and the system's reason) when
  // the file cannot be opened or is a directory.
  explicit FileByteSource(const std::filesystem::path& path);
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  std::int64_t Size() const override { return size_; }
  std::int64_t Position() const override { return position_; }
  void Seek(std::int64_t position) override;
  std::size_t Read(void* dest, std::size_t count) override;

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace kaz
