#include "app/memory_status.h"

#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

// Under AddressSanitizer or ThreadSanitizer the sanitizer's allocator serves
// the heap and the C library's figures stay at zero; ask the sanitizer instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KAZ_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KAZ_SANITIZER_HEAP 1
#endif
#endif
#ifdef KAZ_SANITIZER_HEAP
// Part of the sanitizer runtime's public interface; declared here because
// GCC does not install the header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kaz {

std::uint64_t SystemMemoryStatus::FreePhysicalBytes() const {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    // "MemAvailable:   12345678 kB"
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    std::uint64_t kib = 0;
    if (fields >> kib) return kib * 1024;
    return 0;
  }
  return 0;
}

std::uint64_t SystemMemoryStatus::HeapBytesInUse() const {
#ifdef KAZ_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
#endif
}

}  // namespace kaz
