#pragma once
// How much memory is left: the measure behind the memory guard that refuses
// memory-hungry actions when the machine is running out.
#include <cstdint>

namespace kaz {

// Implementations must be cheap to call; the guard asks before every file of
// a folder load.
class IMemoryStatus {
 public:
  virtual ~IMemoryStatus() = default;
  // Physical memory that can still be given to programs without swapping, in
  // bytes.
  virtual std::uint64_t FreePhysicalBytes() const = 0;
  // Bytes of this process's heap in use.
  virtual std::uint64_t HeapBytesInUse() const = 0;
};

// The real figures of this Linux process: free physical memory is
// MemAvailable of /proc/meminfo (0 when it cannot be read, so that the guard
// errs on the side of refusing), heap use is what the C library's allocator
// has handed out (small blocks plus mapped large blocks).
class SystemMemoryStatus final : public IMemoryStatus {
 public:
  std::uint64_t FreePhysicalBytes() const override;
  std::uint64_t HeapBytesInUse() const override;
};

}  // namespace kaz
