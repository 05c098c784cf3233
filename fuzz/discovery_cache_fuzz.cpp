// Reads arbitrary bytes as a discovery cache file, once as they are and once
// with their checksum made right (so that the fuzzer reaches the content).
// Bad input must end in DiscoveryCacheError; a file that reads must restore
// into a discoverer and come back the same when written and read again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "discover/clip_discoverer.h"
#include "discover/discovery_cache_file.h"

namespace {

void Check(std::span<const std::uint8_t> bytes) {
  kaz::DiscoveryCacheFile::Content content;
  try {
    content = kaz::DiscoveryCacheFile::Decode(bytes);
  } catch (const kaz::DiscoveryCacheError&) {
    return;
  }
  kaz::DiscoverySettings settings;
  settings.expirySeconds = 60;
  kaz::ClipDiscoverer discoverer(settings);
  discoverer.Restore(content);
  const auto written = kaz::DiscoveryCacheFile::Encode(discoverer.Cache(), discoverer.Ignored());
  const auto again = kaz::DiscoveryCacheFile::Decode(written);
  const std::size_t kept = std::min(content.keys.size(), discoverer.Cache().Capacity());
  if (again.keys.size() != kept) std::abort();
  if (!std::equal(again.keys.begin(), again.keys.end(), content.keys.end() - static_cast<std::ptrdiff_t>(kept))) std::abort();
  if (again.ignored.size() != std::min(content.ignored.size(), kaz::IgnoredClips::kMaxClips)) std::abort();
  // Clips are found in a restored cache without trouble.
  const std::uint32_t keys[64] = {1, 2, 3, 4, 5, 6, 7, 8};
  discoverer.AddKeys(keys);
  discoverer.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(std::span(data, size));
  if (size >= 16) {
    std::vector<std::uint8_t> fixed(data, data + size);
    const std::uint32_t crc = kaz::DiscoveryCacheFile::Checksum(fixed);
    std::memcpy(fixed.data() + 12, &crc, 4);
    Check(fixed);
  }
  return 0;
}
