/*
 * Sorts each name by its extension and hands it either to the extraction service or to the
 * fingerprint library. Lists and drops share one path: a Run holds the names and the position, and
 * NextName dispatches one name, then queues itself for a later turn of the event loop until none
 * is left. The end of the run decides whether the key index is sorted before the caller's done is
 * called.
 */
#include "app/file_dispatcher.h"

#include <QTimer>
#include <optional>
#include <system_error>

#include "app/await_completion.h"
#include "create/audio_file_kind.h"

namespace kaz {
namespace {

bool IsFile(const std::filesystem::path& path) {
  // With an error code the check does not throw on a file system error; a missing path or a folder
  // gives false.
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

FileDispatcher::FileDispatcher(const Services& services, FingerprintLibrary& library, ExtractionService& extraction,
                               const SettingsModel& settings)
    : activity_(services.activity),
      clock_(services.clock),
      library_(library),
      extraction_(extraction),
      settings_(settings) {}

int FileDispatcher::FingerprintsInMemory() const {
  return library_.SongList().NamedCount() + library_.SongList().UnnamedCount();
}

// A failed load ends here as a posted message, so the remaining names of a run still get their
// turn.
void FileDispatcher::Load(const std::filesystem::path& path) {
  try {
    library_.LoadFingerprintFile(path);
  } catch (const std::exception& e) {
    activity_.PostActivity(e.what(), ActivityKind::Error, clock_.Now());
  }
}

// Names being dispatched one after the other.
struct FileDispatcher::Run {
  std::vector<std::string> names;
  std::size_t next = 0;
  // Set for a hand-off only; a drop sorts without comparing counts.
  int before = 0;
  // A drop: a Cancel of the dialog ends it between files.
  bool drop = false;
  Done done;
};

void FileDispatcher::StartDispatchFile(const std::string& name, Done done) {
  const std::string extension = UpperCaseExtension(name);
  // The extraction now owns done and calls it at its end, hence the return; the branches below
  // finish their work before they call done themselves.
  if (const std::optional<AudioFileKind> kind = AudioFileKindOf(name)) {
    extraction_.StartExtraction(*kind, name, [done = std::move(done)](ExtractionService::Outcome) { done(); });
    return;
  }
  if (extension == ".KAF") {
    if (IsFile(name)) {
      Load(name);
    } else if (const auto inFolder = settings_.FingerprintFolderPath() / std::string(FileNamePart(name));
               IsFile(inFolder)) {
      Load(inFolder);
    }
  } else {
    const std::string_view fileName = FileNamePart(name);
    // "/a/Song.v2" splits into "/a/" and "Song.v2" and becomes "/a/Song.kaf"; plain "Song" has an
    // empty folder and is looked up in the fingerprint folder.
    const std::string_view folder = std::string_view(name).substr(0, name.size() - fileName.size());
    const std::string withKaf = std::string(folder) + FileNameWithoutExtension(name) + ".kaf";
    const std::filesystem::path file =
        folder.empty() ? settings_.FingerprintFolderPath() / withKaf : std::filesystem::path(withKaf);
    if (IsFile(file)) {
      Load(file);
    } else {
      activity_.PostActivity(kOnlySupportedAudioFiles, ActivityKind::Attention, clock_.Now());
    }
  }
  done();
}

void FileDispatcher::DispatchFile(const std::string& name) {
  AwaitCompletion([&](std::function<void()> done) { StartDispatchFile(name, std::move(done)); });
}

void FileDispatcher::StartDispatchFiles(const std::vector<std::string>& names, Done done) {
  auto run = std::make_shared<Run>();
  run->names = names;
  run->before = FingerprintsInMemory();
  run->done = std::move(done);
  NextName(run);
}

void FileDispatcher::DispatchFiles(const std::vector<std::string>& names) {
  AwaitCompletion([&](std::function<void()> done) { StartDispatchFiles(names, std::move(done)); });
}

void FileDispatcher::StartDrop(const std::vector<std::string>& names, Done done) {
  if (!library_.MemoryGuard(FingerprintLibrary::kGuardDroppedFiles)) return done();
  // 48 names leave the index as it is, 49 mark it; the sort at the end of the run restores the
  // order.
  if (static_cast<int>(names.size()) > kBulkFileCount) library_.MarkIndexUnsorted();
  auto run = std::make_shared<Run>();
  run->names = names;
  run->drop = true;
  run->done = std::move(done);
  NextName(run);
}

void FileDispatcher::NextName(const std::shared_ptr<Run>& run) {
  if (run->next >= run->names.size()) {
    Done done = std::move(run->done);
    // A drop sorts whatever it did; a hand-off only when the memory changed.
    if (run->drop || FingerprintsInMemory() != run->before) {
      library_.StartOptimizeIndex(true, std::move(done));
    } else {
      done();
    }
    return;
  }
  // The position moves on before the dispatch, because a load calls the callback before
  // StartDispatchFile returns.
  const std::string& name = run->names[run->next++];
  StartDispatchFile(name, [this, run] {
    if (run->drop && hooks_.wait != nullptr && hooks_.wait->IsCancelled()) {
      hooks_.wait->DoneWait();
      // Jumping to the end instead of stopping here lets NextName still sort the index and call
      // done.
      run->next = run->names.size();
    }
    // The next name in the next turn, so that the display catches up.
    QTimer::singleShot(0, turns_.get(), [this, run] {
      // Exceptions must not escape into Qt's event loop, so an error here is posted and ends the
      // run.
      try {
        NextName(run);
      } catch (const std::exception& e) {
        activity_.PostActivity(e.what(), ActivityKind::Error, clock_.Now());
        Done done = std::move(run->done);
        if (done) done();
      }
    });
  });
}

}  // namespace kaz
