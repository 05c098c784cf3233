#pragma once
// A fingerprint library and an extraction service on fakes, with a
// fingerprint folder, a batch folder and a source folder in a temporary
// directory.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/counting_engine_pause.h"
#include "app/extraction_service.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_memory_status.h"
#include "app/fake_message_box.h"
#include "app/fake_wait_dialog.h"
#include "app/fingerprint_library.h"
#include "app/qt_application.h"
#include "app/settings_model.h"
#include "create/extraction_test_audio.h"
#include "support/lame_encoder.h"
#include "support/temp_dir.h"
#include "support/wav_file.h"

namespace kaz::test {

class ExtractionFixture : public ::testing::Test {
 public:
  // Names of the entries of `folder`, sorted.
  static std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 protected:
  ExtractionFixture() : settings_(QString::fromStdString(dir_.Path().string())) {
    // Decoding reports back through the event loop.
    EnsureQtApplication();
    std::filesystem::create_directories(fpFolder);
    std::filesystem::create_directories(batchFolder);
    std::filesystem::create_directories(srcFolder);
    settings_.fingerprintFolder = QString::fromStdString(fpFolder.string() + "/");
    settings_.batchFolder = QString::fromStdString(batchFolder.string() + "/");
    library = std::make_unique<FingerprintLibrary>(
        FingerprintLibrary::Services{activity, clock, wait, messages, clips, engine, memory}, settings_);
    service = std::make_unique<ExtractionService>(ExtractionService::Services{activity, clock, wait, messages, engine},
                                                  *library, settings_);
    service->SetUiHooks({[this] { ++statusCleared; }});
  }

  // A WAV file at the analysis rate of `samples` samples of the piece of
  // `seed`.
  static void MakeWav(const std::filesystem::path& path, std::size_t samples, std::uint64_t seed = 7) {
    WriteAnalysisWav(path, MusicSamples(samples, seed));
  }

  // An MP3 file of `seconds` of music at 44100 Hz stereo, made by lame.
  void MakeMp3(const std::filesystem::path& path, double seconds, const test_support::LameOptions& options = {},
               std::uint64_t seed = 11) const {
    const test_support::InterleavedAudio audio = test_support::TestSignal(seed).Music(seconds, 44100, 2);
    test_support::MakeMp3(audio, dir_.File("lame-input.wav"), path, options);
  }

  // Activity lines as "kind:text".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& line : activity.lines)
      lines.push_back(std::to_string(static_cast<int>(line.kind)) + ":" + line.text);
    return lines;
  }

  bool InMemory(const std::string& name) const { return library->SongList().FindByName(name) >= 0; }

  test_support::TempDir dir_{"kaz-extraction"};
  const std::filesystem::path fpFolder = dir_.Path() / "fp";
  const std::filesystem::path batchFolder = dir_.Path() / "batch";
  const std::filesystem::path srcFolder = dir_.Path() / "src";
  SettingsModel settings_;
  FakeActivitySink activity;
  FakeClock clock;
  FakeWaitDialog wait;
  FakeMessageBox messages;
  FakeClipView clips;
  CountingEnginePause engine;
  FakeMemoryStatus memory;
  std::unique_ptr<FingerprintLibrary> library;
  std::unique_ptr<ExtractionService> service;
  int statusCleared = 0;
};

}  // namespace kaz::test
