#pragma once
// The extraction fixture with a file dispatcher on top, and the two things
// dispatch tests make and look at: fingerprint files, and where the
// fingerprints in memory came from.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/extraction_fixture.h"
#include "app/file_dispatcher.h"
#include "app/job_queue.h"
#include "store/fingerprint_file.h"

namespace kaz::test {

class DispatcherFixture : public ExtractionFixture {
 protected:
  DispatcherFixture() : dispatcher(FileDispatcher::Services{activity, clock}, *library, *service, settings_) {
    dispatcher.SetUiHooks({&wait});
  }

  // A fingerprint file named `name` holding `keys` distinct keys.
  static void MakeKaf(const std::filesystem::path& path, const std::string& name, int keys = 4) {
    FingerprintData fingerprint;
    std::vector<std::uint32_t> values;
    for (int i = 0; i < keys; ++i) values.push_back(static_cast<std::uint32_t>(0x1000 + i));
    fingerprint.AddKeys(values);
    WriteFingerprintFile(fingerprint, name, path);
  }

  // The file each fingerprint in memory was loaded from.
  std::vector<std::string> LoadedFrom() const {
    std::vector<std::string> paths;
    const FingerprintSlots& list = library->SongList();
    for (int slot = 0; slot < list.SlotCount(); ++slot) {
      if (const FingerprintSlot* entry = list.Entry(slot)) paths.push_back(entry->Path());
    }
    return paths;
  }

  FileDispatcher dispatcher;
  JobQueue jobs{[this](const std::string& error) { messages.ShowMessage(error); }};
};

}  // namespace kaz::test
