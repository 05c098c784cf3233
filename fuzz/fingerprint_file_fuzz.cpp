// Reads arbitrary bytes as a whole fingerprint file (container and record).
// Damaged input must end in one of the store's exceptions; when it loads, the
// fingerprint written again must read back with the same name and keys, and
// its name, stored again as a rename stores it, must come back as it was, or
// as its start when the stored form does not fit the name field.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "store/fingerprint_file.h"
#include "store/huffman_container.h"
#include "store/store_errors.h"

namespace {

// The name after a trip through a header's name field.
std::string Restored(const std::string& name) {
  kaz::FingerprintData holder;
  holder.SetName(name);
  if (holder.Header()[kaz::kNameLengthOffset] > kaz::kMaxNameLength) std::abort();
  return holder.Name();
}

void CheckNameRestores(const std::string& name) {
  const std::string back = Restored(name);
  if (name.compare(0, back.size(), back) != 0) std::abort();
  if (Restored(back) != back) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<kaz::FingerprintData> fingerprint;
  try {
    fingerprint = kaz::ReadFingerprintBytes(std::span(data, size));
  } catch (const kaz::StoreError&) {
    return 0;
  }
  const auto record = kaz::EncodeFingerprintRecord(*fingerprint);
  const auto again = kaz::ReadFingerprintBytes(kaz::CompressToBytes(record));
  if (again->KeyCount() != fingerprint->KeyCount() || again->Name() != fingerprint->Name()) std::abort();
  for (int i = 0; i < fingerprint->KeyCount(); ++i) {
    if (again->Key(i) != fingerprint->Key(i)) std::abort();
  }
  CheckNameRestores(fingerprint->Name());
  return 0;
}
