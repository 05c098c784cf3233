// Reads arbitrary bytes as a whole fingerprint file (container and record).
// Damaged input must end in one of the store's exceptions; when it loads, the
// fingerprint written again must read back with the same name and keys.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "store/fingerprint_file.h"
#include "store/huffman_container.h"
#include "store/store_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<kaz::TSongServer> fingerprint;
  try {
    fingerprint = kaz::ReadFingerprintBytes(std::span(data, size));
  } catch (const kaz::EError&) {
    return 0;
  }
  const auto record = kaz::EncodeFingerprintRecord(*fingerprint);
  const auto again = kaz::ReadFingerprintBytes(kaz::CompressToBytes(record));
  if (again->KeyCount() != fingerprint->KeyCount() || again->Name() != fingerprint->Name()) std::abort();
  for (int i = 0; i < fingerprint->KeyCount(); ++i) {
    if (again->Key(i) != fingerprint->Key(i)) std::abort();
  }
  return 0;
}
