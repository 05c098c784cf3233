#include "app/file_dispatcher.h"

#include <optional>
#include <system_error>

#include "create/audio_file_kind.h"

namespace kaz {
namespace {

bool IsFile(const std::filesystem::path& path) {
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

void FileDispatcher::Load(const std::filesystem::path& path) {
  try {
    library_.LoadFingerprintFile(path);
  } catch (const std::exception& e) {
    activity_.PostActivity(e.what(), ActivityKind::Error, clock_.Now());
  }
}

void FileDispatcher::DispatchFile(const std::string& name) {
  const std::string extension = UpperCaseExtension(name);
  if (const std::optional<TAudioFileKind> kind = AudioFileKindOf(name)) {
    extraction_.ExtractFromAudioFile(*kind, name);
  } else if (extension == ".KAF") {
    if (IsFile(name)) {
      Load(name);
    } else if (const auto inFolder = settings_.FingerprintFolderPath() / std::string(FileNamePart(name));
               IsFile(inFolder)) {
      Load(inFolder);
    }
  } else {
    const std::string_view fileName = FileNamePart(name);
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
  if (hooks_.processEvents) hooks_.processEvents();
}

void FileDispatcher::DispatchFiles(const std::vector<std::string>& names) {
  const int before = FingerprintsInMemory();
  for (const std::string& name : names) DispatchFile(name);
  if (FingerprintsInMemory() != before) library_.OptimizeIndex(true);
}

}  // namespace kaz
