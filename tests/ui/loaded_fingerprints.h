/*
 * Lets tests work on fingerprints that were written to disk and loaded from there. Add writes a
 * file and passes it to the library, and the slot it returns leads to the entry through Entry and
 * Fingerprint. EditorServices hands an editor the same activity, clock, messages and engine the
 * library got, so the effects of both are found in the same fakes. Bytes and WriteBytes read and
 * write files raw, beside the fingerprint format.
 */
#pragma once
// A fingerprint folder in a temporary directory, real fingerprint files in
// it, and a FingerprintLibrary (with recording fakes) that loads them into a
// clip view the test chooses.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/counting_engine_pause.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "app/fake_memory_status.h"
#include "app/fake_message_box.h"
#include "app/fake_wait_dialog.h"
#include "app/fingerprint_editor.h"
#include "app/fingerprint_library.h"
#include "store/fingerprint_file.h"
#include "support/temp_dir.h"

namespace kaz::test {

class LoadedFingerprints {
 public:
  explicit LoadedFingerprints(ISoundClipsView& clips)
      : folder(temp.Path() / "My Fingerprints"),
        library(FingerprintLibrary::Services{activity, clock, wait, messages, clips, engine, memory}, settings) {
    std::filesystem::create_directory(folder);
    settings.fingerprintFolder = QString::fromStdString(folder.string()) + "/";
  }

  FingerprintEditor::Services EditorServices() { return {activity, clock, messages, engine}; }

  // A fingerprint file with `keyCount` keys (86 keys are about one second).
  static void Write(const std::filesystem::path& file, const std::string& name, int keyCount = 300,
                    std::uint8_t flags = 0) {
    FingerprintData fingerprint;
    std::vector<std::uint32_t> keys(static_cast<std::size_t>(keyCount));
    // The factor is odd, so the products modulo 2^32 differ for each i, and starting at 1 leaves
    // key 0 out. Files of equal keyCount hold equal keys, and a shorter file holds the beginning
    // of a longer one.
    for (int i = 0; i < keyCount; ++i) keys[static_cast<std::size_t>(i)] = 0x9E3779B1u * static_cast<std::uint32_t>(i + 1);
    fingerprint.AddKeys(keys);
    fingerprint.SetFlags(flags);
    WriteFingerprintFile(fingerprint, name, file);
  }

  // Writes <folder>/<fileName> holding `name` and loads it; the slot.
  int Add(const std::string& fileName, const std::string& name, int keyCount = 300, std::uint8_t flags = 0) {
    const std::filesystem::path file = folder / fileName;
    Write(file, name, keyCount, flags);
    return library.LoadFingerprintFile(file);
  }

  // Both accessors dereference without a check, so slot must be one that holds a loaded
  // fingerprint.
  const FingerprintSlot& Entry(int slot) const { return *library.SongList().Entry(slot); }
  IFingerprint& Fingerprint(int slot) const { return *Entry(slot).Fingerprint(); }

  static std::vector<char> Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }

  // The files of the fingerprint folder by name.
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are built from the top down: folder takes its path from temp, and library is given
  // settings and the fakes, so it stays last. Destruction runs the other way, so the library goes
  // first and the directory's owner last.
  test_support::TempDir temp{"kaz-clips"};
  std::filesystem::path folder;
  SettingsModel settings{QStringLiteral("/nonexistent-home")};
  FakeActivitySink activity;
  FakeClock clock;
  FakeWaitDialog wait;
  FakeMessageBox messages;
  CountingEnginePause engine;
  FakeMemoryStatus memory;
  FingerprintLibrary library;
};

}  // namespace kaz::test
