/*
 * Checks SystemMemoryStatus against the running system: free memory against /proc/meminfo, heap
 * use against a block the test allocates and releases.
 */
#include "app/memory_status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace kaz {
namespace {

TEST(SystemMemoryStatusTest, FreeMemoryIsMemAvailable) {
  std::ifstream meminfo("/proc/meminfo");
  std::string label;
  std::uint64_t kib = 0;
  std::string unit;
  // The loop stops at the wanted label or at the first line that does not parse; the assertion
  // below tells the two apart.
  while (meminfo >> label >> kib >> unit && label != "MemAvailable:") {
  }
  ASSERT_EQ(label, "MemAvailable:");
  const std::uint64_t reported = SystemMemoryStatus().FreePhysicalBytes();
  // Other processes change the figure between the two readings.
  const double ratio = static_cast<double>(reported) / (static_cast<double>(kib) * 1024.0);
  EXPECT_GT(ratio, 0.8);
  EXPECT_LT(ratio, 1.25);
}

TEST(SystemMemoryStatusTest, HeapUseCountsLargeBlocks) {
  const SystemMemoryStatus status;
  const std::uint64_t before = status.HeapBytesInUse();
  // 64 MiB, large enough that glibc's malloc maps the block separately instead of taking it from
  // its ordinary heap.
  constexpr std::size_t kBlock = 64 << 20;
  auto block = std::make_unique<char[]>(kBlock);
  std::memset(block.get(), 1, kBlock);
  const std::uint64_t during = status.HeapBytesInUse();
  EXPECT_GE(during, before + kBlock);
  block.reset();
  EXPECT_LT(status.HeapBytesInUse(), during);
}

}  // namespace
}  // namespace kaz
