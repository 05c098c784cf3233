#pragma once
// Memory figures set by the test, to play a machine running out of memory.
#include <cstdint>

#include "app/memory_status.h"

namespace kaz::test {

class FakeMemoryStatus : public IMemoryStatus {
 public:
  std::uint64_t FreePhysicalBytes() const override {
    ++freeQueries;
    return freeBytes;
  }
  std::uint64_t HeapBytesInUse() const override { return heapBytes; }

  std::uint64_t freeBytes = std::uint64_t{4} << 30;  // plenty
  std::uint64_t heapBytes = std::uint64_t{100} << 20;
  mutable int freeQueries = 0;
};

}  // namespace kaz::test
