#pragma once
// Bytes held in memory as a byte source: lets tests and fuzz targets hand
// file contents to the parsers without touching the disk.
#include <cstdint>
#include <span>
#include <vector>

#include "audio/byte_source.h"

namespace kaz {

// Owns a copy of the bytes it was given.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::vector<std::uint8_t> bytes);
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes);

  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t Position() const override { return position_; }
  void Seek(std::int64_t position) override;
  std::size_t Read(void* dest, std::size_t count) override;

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

}  // namespace kaz
