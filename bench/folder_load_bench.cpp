// Reloading a fingerprint folder: 1000 three-minute fingerprints (15,500
// keys each) read, indexed and sorted by LoadAllFingerprints, as the menu
// "Re&load all fingerprints from harddisk" does it; and a folder of 48, which
// is merged file by file. The folders are made once per run in the system's
// temporary directory and removed at exit. Target: at least 300 files per
// second for the big folder, the final sort included.
#include <benchmark/benchmark.h>

#include <QString>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "app/fingerprint_library.h"
#include "app/memory_status.h"
#include "app/settings_model.h"
#include "store/fingerprint_file.h"
#include "tests/app/counting_engine_pause.h"
#include "tests/app/fake_activity_sink.h"
#include "tests/app/fake_clip_view.h"
#include "tests/app/fake_message_box.h"
#include "tests/app/fake_wait_dialog.h"

namespace kaz {
namespace {

namespace fs = std::filesystem;

constexpr int kKeysPerFingerprint = 15'500;

// Keys as music gives them: each key differs from the one before in a few
// bits (zero to three here), now and then a burst of change at a new note.
std::vector<std::uint32_t> MusicLikeKeys(std::mt19937& rng) {
  std::vector<std::uint32_t> keys(kKeysPerFingerprint);
  std::uint32_t key = static_cast<std::uint32_t>(rng()) | 1U;
  std::uniform_int_distribution<int> bit(0, 31);
  std::uniform_int_distribution<int> flips(0, 3);
  std::uniform_int_distribution<int> noteChange(0, 40);
  for (std::uint32_t& k : keys) {
    if (noteChange(rng) == 0) key ^= static_cast<std::uint32_t>(rng()) & 0x0F0F0F0FU;
    for (int f = flips(rng); f > 0; --f) key ^= 1U << bit(rng);
    if (key == 0) key = 1;
    k = key;
  }
  return keys;
}

// The folders of one run, made on first use and removed when the program ends.
class BenchFolders {
 public:
  ~BenchFolders() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& Folder(int files) {
    auto it = folders_.find(files);
    if (it != folders_.end()) return it->second;
    const fs::path folder = root_ / ("folder-" + std::to_string(files));
    fs::create_directories(folder);
    std::mt19937 rng(static_cast<std::uint32_t>(files));
    for (int i = 0; i < files; ++i) {
      FingerprintData fingerprint;
      fingerprint.AddKeys(MusicLikeKeys(rng));
      const std::string name = "Artist " + std::to_string(i) + " - Title " + std::to_string(i);
      WriteFingerprintFile(fingerprint, name, folder / (name + ".kaf"));
    }
    return folders_.emplace(files, folder).first->second;
  }

 private:
  fs::path root_ = fs::temp_directory_path() / ("kaz-folder-load-bench-" + std::to_string(::getpid()));
  std::map<int, fs::path> folders_;
};

BenchFolders& Folders() {
  static BenchFolders folders;
  return folders;
}

void BM_LoadAllFingerprints(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const fs::path& folder = Folders().Folder(files);
  SettingsModel settings(QStringLiteral("/nonexistent-home"));
  settings.fingerprintFolder = QString::fromStdString(folder.string()) + "/";
  SystemClock clock;
  SystemMemoryStatus memory;

  for (auto _ : state) {
    state.PauseTiming();
    test::FakeActivitySink activity;
    test::FakeWaitDialog wait;
    test::FakeMessageBox messages;
    test::FakeClipView clips;
    test::CountingEnginePause engine;
    auto library = std::make_unique<FingerprintLibrary>(
        FingerprintLibrary::Services{activity, clock, wait, messages, clips, engine, memory}, settings);
    state.ResumeTiming();

    library->LoadAllFingerprints();

    state.PauseTiming();
    if (library->SongList().NamedCount() != files || !library->KeyIndex().Sorted()) {
      state.SkipWithError("the folder did not load completely");
    }
    benchmark::DoNotOptimize(library->KeyIndex().Count());
    library.reset();
    state.ResumeTiming();
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(files) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadAllFingerprints)->Arg(1000)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kaz
